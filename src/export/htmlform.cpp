#include "export/htmlform.h"

#include <cstdio>
#include <vector>

#include "export/vga.h"
#include "shared/cp437.h"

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

// One background layer per rectangle. A stroke that meets the cell's top or
// bottom fills the cell's height with its ends as colour stops, and one that
// meets a side fills its width: the cell's own edges then end it, exactly
// where the neighbour's stroke begins.
std::string FrameGlyphRule(std::uint8_t character) {
    std::string images;
    std::string positions;
    std::string sizes;
    for (const PixelBox& box : PixelBoxes(character)) {
        std::string image = "linear-gradient(currentColor,currentColor)";
        std::string x = TilePosition(box.x, box.width, kGlyphWidth);
        std::string y = TilePosition(box.y, box.height, kGlyphHeight);
        std::string width = Percent(100.0 * box.width / kGlyphWidth);
        std::string height = Percent(100.0 * box.height / kGlyphHeight);
        bool fullHeight = box.height == kGlyphHeight;
        bool fullWidth = box.width == kGlyphWidth;
        bool meetsEnd = box.y == 0 || box.y + box.height == kGlyphHeight;
        bool meetsSide = box.x == 0 || box.x + box.width == kGlyphWidth;
        if (!fullHeight && meetsEnd) {
            std::string top = Percent(100.0 * box.y / kGlyphHeight);
            std::string bottom = Percent(100.0 * (box.y + box.height) / kGlyphHeight);
            image = "linear-gradient(transparent " + top + ",currentColor " + top + " " + bottom +
                    ",transparent " + bottom + ")";
            y = "0";
            height = "100%";
        } else if (!fullWidth && meetsSide && !fullHeight) {
            std::string left = Percent(100.0 * box.x / kGlyphWidth);
            std::string right = Percent(100.0 * (box.x + box.width) / kGlyphWidth);
            image = "linear-gradient(90deg,transparent " + left + ",currentColor " + left + " " +
                    right + ",transparent " + right + ")";
            x = "0";
            width = "100%";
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

// Each row is a grid of 80 columns one character wide, so a cell stands in
// the same place in every row whatever the row holds. A run of one colour is
// a grid item as wide as its cells and as high as the row, so backgrounds
// meet without gaps; in it each glyph outside ASCII stands in a box one
// character wide, so a glyph from a fallback font cannot shift the run. The
// size follows the window's width up to 1.25rem, so 80 columns fit a phone.
std::string StyleSheet() {
    std::string css =
        "body{margin:0;padding:min(1rem,2vw);background:#202020}\n"
        ".page{width:80ch;margin:0 auto 1rem;background:#000;"
        "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace;"
        "font-size:min(1.25rem,1.9vw);line-height:normal}\n"
        ".r{display:grid;grid-template-columns:repeat(80,1ch);white-space:pre}\n"
        ".r i{display:inline-block;width:1ch;height:1.2em;height:1lh;overflow:hidden;"
        "text-align:center;vertical-align:top;font-style:normal}\n"
        ".r>i{height:auto;-webkit-text-fill-color:transparent;background-repeat:no-repeat}\n"
        ".k{animation:k .46s step-end infinite}\n"
        "@keyframes k{50%{color:transparent}}\n"
        "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
    for (int colour = 0; colour < 16; ++colour) {
        css += ".f" + std::to_string(colour) + "{color:" + CssColour(colour) + "}\n";
    }
    for (int colour = 0; colour < 8; ++colour) {
        css += ".b" + std::to_string(colour) + "{background-color:" + CssColour(colour) + "}\n";
    }
    for (int cells = 1; cells <= kScreenColumns; ++cells) {
        css += ".s" + std::to_string(cells) + "{grid-column:span " + std::to_string(cells) + "}\n";
    }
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

std::string ColourClasses(std::uint8_t attribute) {
    std::string classes = "f";
    const Colours colours = ColoursOf(attribute);
    classes += std::to_string(colours.foreground);
    classes += " b";
    classes += std::to_string(colours.background);
    if (colours.blink) classes += " k";
    return classes;
}

void AppendRow(std::string& out, std::span<const Cell> row) {
    out += "<div class=\"r\">";
    for (int column = 0; column < kScreenColumns;) {
        const Cell& first = row[column];
        if (IsFrameGlyph(first.character)) {
            out += "<i class=\"" + ColourClasses(first.attribute) + " x" +
                   std::to_string(first.character) + "\">";
            AppendUtf8(out, Cp437Glyph(first.character));
            out += "</i>";
            ++column;
            continue;
        }
        int end = column;
        while (end < kScreenColumns && row[end].attribute == first.attribute &&
               !IsFrameGlyph(row[end].character)) {
            ++end;
        }
        out += "<span class=\"" + ColourClasses(first.attribute) + " s" +
               std::to_string(end - column) + "\">";
        for (; column < end; ++column) AppendEscaped(out, row[column].character);
        out += "</span>";
    }
    out += "</div>\n";
}

}  // namespace

std::string HtmlStart(std::string_view title) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" "
           "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           EscapedText(title) +
           "</title>\n"
           "<style>\n" +
           StyleSheet() +
           "</style>\n"
           "</head>\n"
           "<body>\n";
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
    std::string out = HtmlStart(title);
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
