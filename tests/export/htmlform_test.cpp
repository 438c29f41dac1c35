/*
 * Checks the exported web pages by reading them back. ReadHtmlPages turns the markup into rows of
 * HtmlCell, and the tests compare these with the cells taken from the same screen file, which Look
 * puts into the same form. Both sides drop what the eye can't tell apart, so an export may colour
 * a blank as it likes in the foreground. Other tests search the text for the head, the style rules
 * and the links, and the split test runs two exports into one folder, where the second depends on
 * what the first left.
 */
#include "export/htmlform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "export/numberedpages.h"
#include "export/textforms.h"
#include "pagecheck.h"
#include "platform/cp437.h"
#include "support/requiredfile.h"

namespace tack {
namespace {

using testing_export::FixturePath;
using testing_export::PagesOfFile;

// One cell as the web page spells it.
struct HtmlCell {
    // Colours are the PC's numbers, foreground 0 to 15 and background 0 to 7; -1 stands for a
    // colour that doesn't show. The defaulted comparison takes in all four fields, so a hidden
    // colour has to be set to -1 on both sides before cells are compared.
    char32_t codePoint = 0;
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool operator==(const HtmlCell&) const = default;
};

// What a cell shows: a blank only its background.
HtmlCell Look(std::uint8_t character, int attribute) {
    // Blink is dropped along with the foreground, as a blank has nothing to blink: a space in 0x9E
    // becomes background 1, foreground -1, blink false.
    if (IsBlankGlyph(character)) return HtmlCell{Cp437Glyph(character), -1, (attribute >> 4) & 7};
    return HtmlCell{Cp437Glyph(character), attribute & 15, (attribute >> 4) & 7,
                    (attribute & 0x80) != 0};
}

// Does for a cell read from the page what Look does for a screen cell. Here only the code point is
// known, so it is compared with the glyphs of the blank characters 0, 32 and 255. The code point
// itself stays, so where two blanks have different glyphs they still count as different.
HtmlCell LookOf(const HtmlCell& cell) {
    for (int blank : {0, int{' '}, 255}) {
        if (cell.codePoint == Cp437Glyph(static_cast<std::uint8_t>(blank))) {
            return HtmlCell{cell.codePoint, -1, cell.background};
        }
    }
    return cell;
}

using HtmlRow = std::vector<HtmlCell>;
using HtmlPage = std::vector<HtmlRow>;

// Decodes one character and leaves at on the byte after it. The text must be well-formed UTF-8
// with at on a first byte, since the bytes that follow are taken unchecked.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    auto byte = static_cast<unsigned char>(text[at++]);
    if (byte < 0x80) return byte;
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. For ║, E2 95 91, it leaves 2, and the loop makes that 0x95 and then 0x2551.
    char32_t codePoint = byte & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) codePoint = (codePoint << 6) | (text[at++] & 0x3F);
    return codePoint;
}

// Reads the pages back from the markup: page blocks, row blocks, runs (each
// as wide as its class says, in the colours of its attribute class, and of
// one frame glyph when it has its glyph's class), in the runs characters,
// entities and one-glyph boxes; text outside runs in the row's colours, and a
// row's cells after its last run blanks on the page's black. Each cell as it looks (LookOf). Links
// beside the pages are left out.
std::vector<HtmlPage> ReadHtmlPages(const std::string& html) {
    std::vector<HtmlPage> pages;
    HtmlCell run;
    int runCells = 0;  // the cells the open run says it holds
    std::size_t runStart = 0;
    int frameGlyph = -1;  // the glyph of an open frame run
    bool inPage = false;
    bool inRow = false;
    HtmlCell rowColours;  // the row's own, for its bare text
    // Starting at the body keeps the title and the style rules from being read as cells. Without a
    // body the position is npos, the loop doesn't run and the result is empty.
    std::size_t at = html.find("<body>");
    while (at < html.size()) {
        // The branches go from the particular to the general: each tag with a meaning must be
        // tested before the branch that skips any other tag, and text comes last.
        if (html.compare(at, 17, "<div class=\"page\"") == 0) {
            pages.emplace_back();
            inPage = true;
            at = html.find('>', at) + 1;
        } else if (html.compare(at, 5, "<div>") == 0 ||
                   (html.compare(at, 13, "<div class=\"a") == 0 && inPage)) {
            pages.back().emplace_back();
            // A row without a class is light grey on black.
            rowColours = HtmlCell{0, 7, 0};
            // The character after "<div" tells the two kinds of row apart: '>' for a plain one, a
            // space before a class. The hex digits start 13 characters in, so class a1E gives
            // foreground 14 on background 1.
            if (html[at + 4] == ' ') {
                unsigned attribute = 0;
                EXPECT_EQ(std::sscanf(html.c_str() + at + 13, "%2X", &attribute), 1);
                rowColours = HtmlCell{0, int(attribute & 15), int((attribute >> 4) & 7),
                                      (attribute & 0x80) != 0};
            }
            run = rowColours;
            inRow = true;
            at = html.find('>', at) + 1;
        } else if (html.compare(at, 7, "</div>\n") == 0 && !inRow) {
            // With no row open, the closing tag is the page's own. inRow makes this choice because
            // rows and pages both end in the same text.
            inPage = false;
            at += 7;
        } else if (html.compare(at, 7, "</div>\n") == 0 && inRow) {
            inRow = false;
            HtmlRow& row = pages.back().back();
            if (row.size() == 1 && row[0] == HtmlCell{' ', 7, 0}) row.clear();  // a blank row
            // Rows come out 80 cells wide whatever the markup spelled out: a row that ends after 5
            // cells gets 75 blanks. They already have foreground -1, as LookOf would leave them.
            row.resize(80, HtmlCell{' ', -1, 0});
            for (HtmlCell& cell : row) cell = LookOf(cell);
            at += 7;
        } else if (html.compare(at, 4, "<nav") == 0) {
            // The text of the links would otherwise be taken for cells, and above the first page
            // there is no row yet to put them in.
            at = html.find("</nav>", at) + 6;
        } else if (html.compare(at, 10, "<b class=\"") == 0) {
            std::size_t end = html.find("\">", at);
            std::string classes = html.substr(at + 10, end - at - 10);
            unsigned attribute = 0;
            // For "a1E s5 x186" this reads attribute 0x1E and 5 cells; the frame class is optional
            // and is looked for separately below.
            EXPECT_EQ(std::sscanf(classes.c_str(), "a%2X s%d", &attribute, &runCells), 2)
                << classes;
            run = HtmlCell{0, int(attribute & 15), int((attribute >> 4) & 7),
                           (attribute & 0x80) != 0};
            // The space before the x belongs to the search, and both characters are skipped to
            // reach the number, 186 in the example. -1 marks a run without a frame glyph.
            std::size_t frame = classes.find(" x");
            frameGlyph = frame == std::string::npos ? -1 : std::stoi(classes.substr(frame + 2));
            // The row's length before the run, from which the closing tag works out how many cells
            // the run added.
            runStart = pages.back().back().size();
            at = end + 2;
        } else if (html.compare(at, 4, "</b>") == 0) {
            // The width class sets how wide the run is drawn, so a count that differs from its
            // text would shift the rest of the row.
            EXPECT_EQ(pages.back().back().size() - runStart, std::size_t(runCells));
            run = rowColours;
            if (frameGlyph >= 0) {
                // A frame class draws one pattern along the whole run, so a different character
                // inside it would be shown wrongly.
                for (std::size_t i = runStart; i < pages.back().back().size(); ++i) {
                    EXPECT_EQ(pages.back().back()[i].codePoint,
                              Cp437Glyph(static_cast<std::uint8_t>(frameGlyph)));
                }
            }
            frameGlyph = -1;
            at += 4;
        } else if (html.compare(at, 3, "<i>") == 0 || html.compare(at, 4, "</i>") == 0) {
            EXPECT_LT(frameGlyph, 0) << "a glyph box in a frame run";
            // Only the tags are skipped; the glyph in the box is then read as an ordinary
            // character in the colours of the run.
            at = html.find('>', at) + 1;
        } else if (html[at] == '<' || html[at] == '\n') {
            at = html[at] == '<' ? html.find('>', at) + 1 : at + 1;
        } else {
            // Takes the colours in force, those of the open run or else of the row; only the code
            // point is still to be filled in.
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
                // DecodeUtf8 moves at on by itself, past one to four bytes.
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
            // The glyph changes with each cell and the attribute with every seventh, so each
            // page's 2000 cells go through all 256 of both. The second page starts 128 attributes
            // further on and pairs them differently: cell 7 has attribute 1 on the first page and
            // 129, which blinks, on the second.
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
                    // CellAt counts columns and rows from 1, the pages read back count from 0.
                    const Cell& cell = CellAt(pages[page], column, row);
                    ASSERT_EQ(read[page][row - 1][column - 1], Look(cell.character, cell.attribute))
                        << "page " << page + 1 << ", column " << column << ", row " << row;
                }
            }
        }
    }
}

TEST(HtmlForm, ScrollIsOneLongPageOfTheRowsAsTheyScrolledBy) {
    std::string path = FixturePath("news.scr");
    TextReader reader;
    ASSERT_EQ(OpenTextReader(reader, path), 0);
    std::vector<RowCells> rows;
    // TakeRows returns a failure, so false means that it worked.
    ASSERT_FALSE(TakeRows(reader, rows));
    ASSERT_EQ(rows.size(), 41u);  // every line of the file, the clear code's one blank

    std::string out = ProcessTempDir().File("export_scroll.html");
    ExportOptions options;
    // The expected rows come straight from TakeRows, while the page goes the whole way from the
    // arguments to a file on disk.
    ASSERT_EQ(ReadExportArguments({"--scroll", path, out}, options), "");
    std::string report;
    ASSERT_EQ(RunExport(options, report), 0) << report;
    std::string html = ReadRequiredFile(out);
    EXPECT_NE(html.find("<title>Maple Street Community News</title>"), std::string::npos);
    std::vector<HtmlPage> read = ReadHtmlPages(html);
    ASSERT_EQ(read.size(), 1u);
    // All 41 rows stand in one page block, beyond the 25 of a screen.
    ASSERT_EQ(read[0].size(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(read[0][row].size(), 80u) << "row " << row + 1;
        for (int column = 0; column < kScreenColumns; ++column) {
            const Cell& cell = rows[row][column];
            ASSERT_EQ(read[0][row][column], Look(cell.character, cell.attribute))
                << "column " << column + 1 << ", row " << row + 1;
        }
    }
}

TEST(HtmlForm, StandsAlone) {
    std::string html = HtmlForm(PagesOfFile(FixturePath("news.scr")), "Maple <&> \"News\"");
    EXPECT_NE(html.find("<title>Maple &lt;&amp;&gt; &quot;News&quot;</title>"), std::string::npos);
    // This policy lets the browser load nothing at all and apply only the styles written in the
    // page itself.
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
          ".a68{color:#555555;background-color:#AA5500}", "@keyframes k{50%{color:transparent}}",
          "font-size:min(1.25rem,1.9vw)", ".a1E{color:#FFFF55;background-color:#0000AA}",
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
        // Class names carry the attribute in hex: .aCF is white on red, and its top bit adds the
        // animation. In .x186 the stops 25%, 50%, 62.5% and 87.5% are pixels 2, 4, 5 and 7 of a
        // cell 8 wide. The .x205 text breaks off inside the position, so the strokes' heights
        // aren't checked.
        SCOPED_TRACE(rule);
        EXPECT_NE(html.find(rule), std::string::npos);
    }
}

TEST(HtmlForm, HeadCarriesLanguageAuthorAndTheMark) {
    // The title comes in the PC's character set, where 0x82 is é, and has to leave as UTF-8.
    std::string head = HtmlStart(HtmlHead{"Caf\x82 <News>", "Ann & \"Bob\"", "pt-BR"});
    for (const char* part : {"<html lang=\"pt-BR\">", "<title>Café &lt;News&gt;</title>",
                             "<meta name=\"author\" content=\"Ann &amp; &quot;Bob&quot;\">",
                             "<meta name=\"generator\" content=\"tackexport\">"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(head.find(part), std::string::npos);
    }
    EXPECT_EQ(HtmlStart(HtmlHead{"t", "", "en"}).find("name=\"author\""), std::string::npos);
    // The mark must lie within the first 512 bytes to be found in a beginning of that length; 60
    // bytes end before it. The same tag after the head doesn't count.
    EXPECT_TRUE(HasHtmlMark(head.substr(0, 512)));
    EXPECT_FALSE(HasHtmlMark(head.substr(0, 60)));
    EXPECT_FALSE(
        HasHtmlMark("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n</head><body>"
                    "<meta name=\"generator\" content=\"tackexport\">"));
    EXPECT_FALSE(HasHtmlMark("\x89PNG\r\n\x1a\n"));
}

// Gives the link targets in page order, repeats included and still percent-encoded, so a test can
// compare order and number at once.
std::vector<std::string> Hrefs(const std::string& html) {
    std::vector<std::string> hrefs;
    const std::string key = "<a href=\"";
    for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
        std::size_t start = at + key.size();
        hrefs.push_back(html.substr(start, html.find('"', start) - start));
    }
    return hrefs;
}

// One web page a page, each with links to its neighbours and to the index,
// the index linking every page; a later export with fewer pages removes the
// pages it did not write again, only its own.
TEST(HtmlSplit, PagesLinkedToEachOtherAndToTheIndex) {
    std::filesystem::path folder = ProcessTempDir().path / "export_split";
    // A run that stopped at a failed assertion doesn't reach the removal at the end, and its files
    // would upset the list of names below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto in = [&folder](const std::string& name) { return (folder / name).string(); };
    // 289 lines pause 12 times and leave one line for page 13, enough pages for numbers of two
    // digits.
    std::vector<std::string> lines = testing_export::NumberedLines(24 * 12 + 1);
    std::string bulletin = testing_export::WriteScreenFile("split.scr", lines);
    auto run = [](const std::vector<std::string>& arguments) {
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(arguments, options), "");
        std::string report;
        EXPECT_EQ(RunExport(options, report), 0) << report;
        // An export that succeeds must also have nothing to report.
        EXPECT_EQ(report, "");
    };
    run({"--split", "--lang=de", bulletin, in("news & more.html")});
    Pages pages = PagesOfFile(bulletin);
    ASSERT_EQ(pages.size(), 13u);
    std::string index = ReadRequiredFile(in("news & more.html"));
    EXPECT_NE(index.find("<html lang=\"de\">"), std::string::npos);
    std::vector<std::string> all;
    for (int page = 1; page <= 13; ++page) {
        // Links need the space and the ampersand percent-encoded, while the files on disk keep
        // them as they are.
        all.push_back("news%20%26%20more-" + PageNumberText(page, 2) + ".html");
    }
    EXPECT_EQ(Hrefs(index), all);
    for (int page = 1; page <= 13; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::string html = ReadRequiredFile(in("news & more-" + PageNumberText(page, 2) + ".html"));
        EXPECT_TRUE(HasHtmlMark(html.substr(0, 512)));
        EXPECT_NE(html.find("of 13</title>"), std::string::npos);
        std::vector<std::string> links;
        // The list counts from 0: page 5 links back to all[3], which is number 04, and on to
        // all[5], number 06.
        if (page > 1) links.push_back(all[page - 2]);
        links.push_back("news%20%26%20more.html");
        if (page < 13) links.push_back(all[page]);
        std::vector<std::string> twice = links;
        twice.insert(twice.end(), links.begin(), links.end());  // above and below the page
        EXPECT_EQ(Hrefs(html), twice);
        std::vector<HtmlPage> read = ReadHtmlPages(html);
        ASSERT_EQ(read.size(), 1u);
        ASSERT_EQ(read[0].size(), 25u);
        for (int row = 1; row <= kScreenRows; ++row) {
            ASSERT_EQ(read[0][row - 1].size(), 80u);
            for (int column = 1; column <= kScreenColumns; ++column) {
                const Cell& cell = CellAt(pages[page - 1], column, row);
                ASSERT_EQ(read[0][row - 1][column - 1].codePoint, Cp437Glyph(cell.character));
            }
        }
    }

    std::string own = "<!DOCTYPE html>\n<html lang=\"en\"><head></head><body>mine</body>";
    // Replaces a page of the first export with one that lacks the mark. The unnamed stream closes
    // at the end of the statement, so the file is complete before the next export looks at it.
    std::ofstream(in("news & more-05.html"), std::ios::binary) << own;
    run({"--split", testing_export::FixturePath("news.scr"), in("news & more.html")});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"news & more-05.html", "news & more-1.html",
                                               "news & more-2.html", "news & more.html"}));
    EXPECT_EQ(ReadRequiredFile(in("news & more-05.html")), own);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tack
