#include "export/htmlform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/exporter.h"
#include "pagecheck.h"
#include "shared/cp437.h"

namespace tack {
namespace {

using testing_export::FixturePath;
using testing_export::PagesOfFile;
using testing_export::ReadBytes;

// One cell as the web page spells it.
struct HtmlCell {
    char32_t codePoint = 0;
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool operator==(const HtmlCell&) const = default;
};

using HtmlRow = std::vector<HtmlCell>;
using HtmlPage = std::vector<HtmlRow>;

char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    auto byte = static_cast<unsigned char>(text[at++]);
    if (byte < 0x80) return byte;
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    char32_t codePoint = byte & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) codePoint = (codePoint << 6) | (text[at++] & 0x3F);
    return codePoint;
}

// Reads the pages back from the markup: page blocks, row blocks, runs (each
// as wide as its class says, in the colours of its attribute class, and of
// one frame glyph when it has its glyph's class), in the runs characters,
// entities and one-glyph boxes. Links beside the pages are left out.
std::vector<HtmlPage> ReadHtmlPages(const std::string& html) {
    std::vector<HtmlPage> pages;
    HtmlCell run;
    int runCells = 0;  // the cells the open run says it holds
    std::size_t runStart = 0;
    int frameGlyph = -1;  // the glyph of an open frame run
    std::size_t at = html.find("<body>");
    while (at < html.size()) {
        if (html.compare(at, 17, "<div class=\"page\"") == 0) {
            pages.emplace_back();
            at = html.find('>', at) + 1;
        } else if (html.compare(at, 15, "<div class=\"r\">") == 0) {
            pages.back().emplace_back();
            at += 15;
        } else if (html.compare(at, 4, "<nav") == 0) {
            at = html.find("</nav>", at) + 6;
        } else if (html.compare(at, 10, "<b class=\"") == 0) {
            std::size_t end = html.find("\">", at);
            std::string classes = html.substr(at + 10, end - at - 10);
            unsigned attribute = 0;
            EXPECT_EQ(std::sscanf(classes.c_str(), "a%2X s%d", &attribute, &runCells), 2) << classes;
            run = HtmlCell{0, int(attribute & 15), int((attribute >> 4) & 7), (attribute & 0x80) != 0};
            std::size_t frame = classes.find(" x x");
            frameGlyph = frame == std::string::npos ? -1 : std::stoi(classes.substr(frame + 4));
            runStart = pages.back().back().size();
            at = end + 2;
        } else if (html.compare(at, 4, "</b>") == 0) {
            EXPECT_EQ(pages.back().back().size() - runStart, std::size_t(runCells));
            if (frameGlyph >= 0) {
                for (std::size_t i = runStart; i < pages.back().back().size(); ++i) {
                    EXPECT_EQ(pages.back().back()[i].codePoint,
                              Cp437Glyph(static_cast<std::uint8_t>(frameGlyph)));
                }
            }
            frameGlyph = -1;
            at += 4;
        } else if (html.compare(at, 3, "<i>") == 0 || html.compare(at, 4, "</i>") == 0) {
            EXPECT_LT(frameGlyph, 0) << "a glyph box in a frame run";
            at = html.find('>', at) + 1;
        } else if (html[at] == '<' || html[at] == '\n') {
            at = html[at] == '<' ? html.find('>', at) + 1 : at + 1;
        } else {
            HtmlCell cell = run;
            if (html[at] == '&') {
                std::size_t end = html.find(';', at);
                std::string entity = html.substr(at, end - at + 1);
                cell.codePoint = entity == "&amp;"  ? '&'
                                 : entity == "&lt;" ? '<'
                                 : entity == "&gt;" ? '>'
                                                    : 0;
                at = end + 1;
            } else {
                cell.codePoint = DecodeUtf8(html, at);
            }
            pages.back().back().push_back(cell);
        }
    }
    return pages;
}

// Every glyph 0-255 in every attribute somewhere on two pages.
Pages AllGlyphPages() {
    Pages pages(2);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (std::size_t i = 0; i < pages[page].size(); ++i) {
            pages[page][i] = Cell{static_cast<std::uint8_t>(i % 256),
                                  static_cast<std::uint8_t>((i / 7 + page * 128) % 256)};
        }
    }
    return pages;
}

TEST(HtmlForm, PagesReadBackCellForCell) {
    const Pages sets[] = {AllGlyphPages(), PagesOfFile(FixturePath("news.scr")),
                          PagesOfFile(FixturePath("blink.scr"))};
    for (const Pages& pages : sets) {
        std::vector<HtmlPage> read = ReadHtmlPages(HtmlForm(pages, "t"));
        ASSERT_EQ(read.size(), pages.size());
        for (std::size_t page = 0; page < pages.size(); ++page) {
            ASSERT_EQ(read[page].size(), 25u) << "page " << page + 1;
            for (int row = 1; row <= kScreenRows; ++row) {
                ASSERT_EQ(read[page][row - 1].size(), 80u) << "row " << row;
                for (int column = 1; column <= kScreenColumns; ++column) {
                    const Cell& cell = CellAt(pages[page], column, row);
                    HtmlCell expected{Cp437Glyph(cell.character), cell.attribute & 15,
                                      (cell.attribute >> 4) & 7, (cell.attribute & 0x80) != 0};
                    ASSERT_EQ(read[page][row - 1][column - 1], expected)
                        << "page " << page + 1 << ", column " << column << ", row " << row;
                }
            }
        }
    }
}

TEST(HtmlForm, ScrollIsOneLongGridOfTheRowsAsTheyScrolledBy) {
    std::string path = FixturePath("news.scr");
    TextReader reader;
    ASSERT_EQ(OpenTextReader(reader, path), 0);
    std::vector<RowCells> rows;
    ASSERT_FALSE(TakeRows(reader, rows));
    ASSERT_EQ(rows.size(), 41u);  // every line of the file, the clear code's one blank

    std::string out = ProcessTempDir().File("export_scroll.html");
    ExportOptions options;
    ASSERT_EQ(ReadExportArguments({"--scroll", path, out}, options), "");
    std::string report;
    ASSERT_EQ(RunExport(options, report), 0) << report;
    std::string html = ReadBytes(out);
    EXPECT_NE(html.find("<title>Maple Street Community News</title>"), std::string::npos);
    std::vector<HtmlPage> read = ReadHtmlPages(html);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].size(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(read[0][row].size(), 80u) << "row " << row + 1;
        for (int column = 0; column < kScreenColumns; ++column) {
            const Cell& cell = rows[row][column];
            HtmlCell expected{Cp437Glyph(cell.character), cell.attribute & 15,
                              (cell.attribute >> 4) & 7, (cell.attribute & 0x80) != 0};
            ASSERT_EQ(read[0][row][column], expected)
                << "column " << column + 1 << ", row " << row + 1;
        }
    }
}

TEST(HtmlForm, StandsAlone) {
    std::string html = HtmlForm(PagesOfFile(FixturePath("news.scr")), "Maple <&> \"News\"");
    EXPECT_NE(html.find("<title>Maple &lt;&amp;&gt; &quot;News&quot;</title>"), std::string::npos);
    EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""),
              std::string::npos);
    for (const char* reference : {"http:", "https:", "//", "url(", "src=", "href=", "@import",
                                  "<script", "<link", "<img"}) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(html.find(reference), std::string::npos);
    }
    // The VGA palette, brown included, blinking as an animation, the size
    // following a narrow window, and the frame glyphs from the PC font's
    // pixels: ║ is two strokes two pixels wide, the whole cell high.
    for (const char* rule :
         {".a06{color:#AA5500;background-color:#000000}",
          ".a68{color:#555555;background-color:#AA5500}",
          "@keyframes k{50%{color:transparent}}", "font-size:min(1.25rem,1.9vw)",
          ".a1E{color:#FFFF55;background-color:#0000AA}",
          ".aCF{color:#FFFFFF;background-color:#AA0000;animation:k .46s step-end infinite}",
          "content-visibility:auto", ".s80{width:80ch}",
          // ║: two strokes two pixels wide, the whole cell high, in a tile
          // one cell wide.
          ".x186{background-image:linear-gradient(90deg,transparent 25%,currentColor 25% 50%,"
          "transparent 50%),linear-gradient(90deg,transparent 62.5%,currentColor 62.5% 87.5%,"
          "transparent 87.5%);background-position:0 0,0 0;background-size:1ch 100%,1ch 100%}",
          // ═: two strokes across the run.
          ".x205{background-image:linear-gradient(currentColor,currentColor),"
          "linear-gradient(currentColor,currentColor);background-position:0 "}) {
        SCOPED_TRACE(rule);
        EXPECT_NE(html.find(rule), std::string::npos);
    }
}

}  // namespace
}  // namespace tack
