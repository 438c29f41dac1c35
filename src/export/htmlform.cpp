#include "export/htmlform.h"

#include <cstdio>
#include <vector>

#include "export/textforms.h"
#include "export/vga.h"
#include "platform/cp437.h"

namespace tack {

namespace {

// The frame glyphs: box drawing 179-218 and the blocks 219-223. A line of
// them must join without a seam, which a font's glyphs do not promise.
constexpr bool IsFrameGlyph(std::uint8_t character) { return character >= 179 && character <= 223; }

std::string CssColour(int colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(VgaColour(colour)));
    return text;
}

std::string Percent(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%g%%", value);
    return text;
}

// A rectangle of a glyph's pixels.
struct PixelBox {
    int x, y, width, height;
};

// The glyph's pixels as rectangles: runs of each row, a run merged with the
// same run of the rows below it.
std::vector<PixelBox> PixelBoxes(std::uint8_t character) {
    std::vector<PixelBox> boxes;
    std::vector<PixelBox> open;
    for (int y = 0; y <= kGlyphHeight; ++y) {
        std::uint8_t bits = y < kGlyphHeight ? GlyphRow(character, y) : 0;
        std::vector<PixelBox> next;
        for (int x = 0; x < kGlyphWidth;) {
            if ((bits & (0x80 >> x)) == 0) {
                ++x;
                continue;
            }
            int start = x;
            while (x < kGlyphWidth && (bits & (0x80 >> x)) != 0) ++x;
            next.push_back(PixelBox{start, y, x - start, 1});
        }
        for (const PixelBox& box : open) {
            bool goesOn = false;
            for (PixelBox& run : next) {
                if (run.x == box.x && run.width == box.width) {
                    run.y = box.y;
                    run.height = box.height + 1;
                    goesOn = true;
                }
            }
            if (!goesOn) boxes.push_back(box);
        }
        open = next;
    }
    return boxes;
}

// Where a tile of size (a fraction of the cell) starts at offset: as a
// background position, which moves the tile through the room left to it.
std::string TilePosition(int offset, int size, int whole) {
    if (size == whole) return "0";
    return Percent(100.0 * offset / (whole - size));
}

// One background layer per rectangle, in a tile one cell wide that repeats
// along a run of the same glyph. A stroke that meets the cell's top or bottom
// starts at that edge of its tile, and one that meets a side runs to that
// edge: the cell's own edges then end it, exactly where the neighbour's
// stroke begins. A stroke as wide as the cell is one layer across the run.
std::string FrameGlyphRule(std::uint8_t character) {
    std::string images;
    std::string positions;
    std::string sizes;
    for (const PixelBox& box : PixelBoxes(character)) {
        std::string image = "linear-gradient(currentColor,currentColor)";
        std::string x = "0";
        std::string y = TilePosition(box.y, box.height, kGlyphHeight);
        std::string width = "100%";
        std::string height = Percent(100.0 * box.height / kGlyphHeight);
        bool fullHeight = box.height == kGlyphHeight;
        bool meetsTop = box.y == 0;
        bool meetsBottom = box.y + box.height == kGlyphHeight;
        std::string top = Percent(100.0 * box.y / kGlyphHeight);
        std::string bottom = Percent(100.0 * (box.y + box.height) / kGlyphHeight);
        if (box.width == kGlyphWidth) {
            if (!fullHeight && (meetsTop || meetsBottom)) {
                image = "linear-gradient(transparent " + top + ",currentColor " + top + " " +
                        bottom + ",transparent " + bottom + ")";
                y = "0";
                height = "100%";
            }
        } else {
            std::string left = Percent(100.0 * box.x / kGlyphWidth);
            std::string right = Percent(100.0 * (box.x + box.width) / kGlyphWidth);
            image = "linear-gradient(90deg,transparent " + left + ",currentColor " + left + " " +
                    right + ",transparent " + right + ")";
            width = "1ch";
            if (fullHeight || meetsTop) y = "0";
            if (meetsBottom && !fullHeight) y = "100%";
        }
        auto add = [](std::string& list, const std::string& item) {
            if (!list.empty()) list += ',';
            list += item;
        };
        add(images, image);
        add(positions, x + " " + y);
        add(sizes, width + " " + height);
    }
    return ".x" + std::to_string(character) + "{background-image:" + images +
           ";background-position:" + positions + ";background-size:" + sizes + "}\n";
}

std::string AttributeClass(std::uint8_t attribute) {
    char text[8];
    std::snprintf(text, sizeof text, "a%02X", static_cast<unsigned>(attribute));
    return text;
}

// Each row is a line of runs, each run of one colour a box as wide as its
// cells and as high as the row (or the row's own block), so backgrounds meet
// without gaps and a cell stands in the same place in every row whatever the
// row holds; in a run each glyph outside ASCII stands in a box one character
// wide, so a glyph from a fallback font cannot shift the run. The rows are blocks and the runs
// inline, so a copied page gives one line a row. Pages out of sight are not laid out until they
// come near, so a long bulletin loads as fast as a short one. The size follows the window's width
// up to 1.25rem, so 80 columns fit a phone.
std::string StyleSheet() {
    std::string css =
        "body{margin:0;padding:min(1rem,2vw);background:#202020}\n"
        ".page,nav{width:80ch;margin:0 auto 1rem;"
        "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace;"
        "font-size:min(1.25rem,1.9vw);line-height:normal}\n"
        ".page{background:#000;content-visibility:auto;contain-intrinsic-size:auto 80ch auto "
        "25lh}\n"
        ".page>div{width:fit-content;height:1lh;white-space:pre;overflow:hidden}\n"
        ".page b{display:inline-block;height:1lh;vertical-align:top;overflow:hidden;"
        "font-weight:inherit;background-repeat:repeat-x}\n"
        ".page i{display:inline-block;width:1ch;height:1lh;overflow:hidden;"
        "text-align:center;vertical-align:top;font-style:normal}\n"
        "@keyframes k{50%{color:transparent}}\n"
        "@media (prefers-reduced-motion:reduce){.page b{animation:none!important}}\n"
        "nav{color:#AAAAAA}\n"
        "nav a{color:#55FFFF}\n";
    for (int attribute = 0; attribute < 256; ++attribute) {
        const Colours colours = ColoursOf(static_cast<std::uint8_t>(attribute));
        css += '.';
        css += AttributeClass(static_cast<std::uint8_t>(attribute));
        css += "{color:";
        css += CssColour(colours.foreground);
        css += ";background-color:";
        css += CssColour(colours.background);
        if (colours.blink) css += ";animation:k .46s step-end infinite";
        css += "}\n";
    }
    for (int cells = 1; cells <= kScreenColumns; ++cells) {
        css += ".s" + std::to_string(cells) + "{width:" + std::to_string(cells) + "ch}\n";
    }
    // The frame glyphs' characters stay in the page for copying, unseen.
    for (int character = 179; character <= 223; ++character) {
        css += ".x" + std::to_string(character) + (character < 223 ? "," : "");
    }
    css += "{-webkit-text-fill-color:transparent}\n";
    for (int character = 179; character <= 223; ++character) {
        css += FrameGlyphRule(static_cast<std::uint8_t>(character));
    }
    return css;
}

void AppendEscaped(std::string& out, std::uint8_t character) {
    switch (character) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        default:
            break;
    }
    if (character >= 32 && character < 127) {
        out += static_cast<char>(character);
        return;
    }
    out += "<i>";
    AppendUtf8(out, Cp437Glyph(character));
    out += "</i>";
}

std::string EscapedText(std::string_view text) {
    std::string out;
    for (char character : text) {
        switch (character) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(character)));
        }
    }
    return out;
}

int BackgroundOf(std::uint8_t attribute) { return ColoursOf(attribute).background; }

// Where the run that starts at column ends, and the attribute it is drawn in.
// A run of a frame glyph holds that glyph in one attribute. A text run holds
// cells of one attribute, and blanks of its background whatever their
// foreground, since a blank shows only its background.
int RunEnd(std::span<const Cell> row, int column, int shown, std::uint8_t& attribute) {
    const Cell& first = row[column];
    attribute = first.attribute;
    int end = column + 1;
    if (IsFrameGlyph(first.character)) {
        while (end < shown && row[end] == first) ++end;
        return end;
    }
    bool inked = !IsBlankGlyph(first.character);  // the foreground is fixed by a glyph
    for (; end < shown; ++end) {
        const Cell& cell = row[end];
        if (IsFrameGlyph(cell.character) ||
            BackgroundOf(cell.attribute) != BackgroundOf(attribute)) {
            break;
        }
        if (IsBlankGlyph(cell.character)) continue;
        if (inked && cell.attribute != attribute) break;
        attribute = cell.attribute;
        inked = true;
    }
    return end;
}

// A row's cells up to the last one that shows more than the page's black.
int ShownCells(std::span<const Cell> row) {
    int shown = kScreenColumns;
    while (shown > 0 && IsBlankGlyph(row[shown - 1].character) &&
           BackgroundOf(row[shown - 1].attribute) == 0) {
        --shown;
    }
    return shown;
}

struct Run {
    int start;
    int end;
    std::uint8_t attribute;
    bool frame;
};

// The row is a block in the colours of its widest text runs, which stand in
// it as bare text; the other runs are boxes of their own. Fewer boxes make a
// long bulletin load faster. A row is as wide as the cells it shows, so the
// page's black stands after them.
void AppendRow(std::string& out, std::span<const Cell> row) {
    int shown = ShownCells(row);
    std::vector<Run> runs;
    for (int column = 0; column < shown;) {
        Run run{column, 0, 0, IsFrameGlyph(row[column].character)};
        run.end = RunEnd(row, column, shown, run.attribute);
        runs.push_back(run);
        column = run.end;
    }
    int cellsOf[256] = {};
    int rowAttribute = -1;
    for (const Run& run : runs) {
        if (run.frame) continue;
        cellsOf[run.attribute] += run.end - run.start;
        if (rowAttribute < 0 || cellsOf[run.attribute] > cellsOf[rowAttribute]) {
            rowAttribute = run.attribute;
        }
    }
    if (rowAttribute < 0) {
        // A blank row keeps a blank, so that a copy still gives it its line.
        out += shown == 0 ? "<div> " : "<div>";
    } else {
        out += "<div class=\"" + AttributeClass(static_cast<std::uint8_t>(rowAttribute)) + "\">";
    }
    for (const Run& run : runs) {
        bool bare = !run.frame && run.attribute == rowAttribute;
        if (!bare) {
            out += "<b class=\"" + AttributeClass(run.attribute) + " s" +
                   std::to_string(run.end - run.start);
            if (run.frame) out += " x" + std::to_string(row[run.start].character);
            out += "\">";
        }
        for (int column = run.start; column < run.end; ++column) {
            if (run.frame) {
                AppendUtf8(out, Cp437Glyph(row[column].character));
            } else {
                AppendEscaped(out, row[column].character);
            }
        }
        if (!bare) out += "</b>";
    }
    out += "</div>\n";
}

}  // namespace

std::string HtmlStart(const HtmlHead& head) {
    std::string out =
        "<!DOCTYPE html>\n"
        "<html lang=\"" +
        head.language +
        "\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n" +
        std::string(kHtmlMark) +
        "\n<meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    if (!head.author.empty()) {
        out += "<meta name=\"author\" content=\"" + EscapedText(head.author) + "\">\n";
    }
    out += "<title>" + EscapedText(head.title) + "</title>\n<style>\n" + StyleSheet() +
           "</style>\n</head>\n<body>\n";
    return out;
}

bool HasHtmlMark(std::string_view head) {
    return head.starts_with("<!DOCTYPE html>\n<html lang=\"") &&
           head.substr(0, head.find("</head>")).find(kHtmlMark) != std::string_view::npos;
}

std::string HrefOf(std::string_view fileName) {
    std::string href;
    for (char character : fileName) {
        auto byte = static_cast<unsigned char>(character);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                     (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                     byte == '~';
        if (plain) {
            href += character;
        } else {
            char text[4];
            std::snprintf(text, sizeof text, "%%%02X", static_cast<unsigned>(byte));
            href += text;
        }
    }
    return href;
}

std::string HtmlLinks(const HtmlPageLinks& links) {
    std::string out = "<nav>";
    auto link = [&out](const std::string& target, std::string_view text) {
        if (target.empty()) return;
        if (out.size() > 5) out += " | ";
        out += "<a href=\"" + HrefOf(target) + "\">";
        out += text;
        out += "</a>";
    };
    link(links.previous, "previous page");
    link(links.index, "all pages");
    link(links.next, "next page");
    out += "</nav>\n";
    return out;
}

std::string HtmlIndex(const std::vector<std::string>& pageFiles) {
    std::string out = "<nav><ol>\n";
    for (std::size_t page = 0; page < pageFiles.size(); ++page) {
        out += "<li><a href=\"" + HrefOf(pageFiles[page]) + "\">page " + std::to_string(page + 1) +
               "</a></li>\n";
    }
    out += "</ol></nav>\n";
    return out;
}

std::string HtmlPageStart(int number) {
    return "<div class=\"page\" id=\"page-" + std::to_string(number) + "\">";
}

void AppendHtmlRows(std::string& out, std::span<const Cell> cells) {
    for (std::size_t start = 0; start + kScreenColumns <= cells.size(); start += kScreenColumns) {
        AppendRow(out, cells.subspan(start, kScreenColumns));
    }
}

std::string HtmlForm(const Pages& pages, std::string_view title) {
    std::string out = HtmlStart(HtmlHead{std::string(title), "", "en"});
    int number = 0;
    for (const ScreenCells& page : pages) {
        out += HtmlPageStart(++number);
        AppendHtmlRows(out, page);
        out += kHtmlPageEnd;
    }
    out += kHtmlEnd;
    return out;
}

}  // namespace tack
