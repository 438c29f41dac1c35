#include "export/htmlform.h"

#include <array>
#include <cstdio>

#include "shared/cp437.h"

namespace tack {

namespace {

constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::uint8_t kBlink = 0x80;

std::string CssColour(int colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(kVgaPalette[colour]));
    return text;
}

// Rows are flex lines, so each run of one colour is a box as high as the row
// and backgrounds meet without gaps; a glyph outside ASCII stands in a box one
// character wide, so a glyph from a fallback font cannot shift the grid.
std::string StyleSheet() {
    std::string css =
        "body{margin:0;padding:1rem;background:#202020}\n"
        ".page{width:80ch;margin:0 auto 1rem;background:#000;"
        "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace;"
        "font-size:1.25rem;line-height:normal}\n"
        ".r{display:flex;white-space:pre}\n"
        ".r i{display:inline-block;width:1ch;height:1.2em;height:1lh;overflow:hidden;"
        "text-align:center;vertical-align:top;font-style:normal}\n"
        ".k{animation:k .46s step-end infinite}\n"
        "@keyframes k{50%{color:transparent}}\n"
        "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
    for (int colour = 0; colour < 16; ++colour) {
        css += ".f" + std::to_string(colour) + "{color:" + CssColour(colour) + "}\n";
    }
    for (int colour = 0; colour < 8; ++colour) {
        css += ".b" + std::to_string(colour) + "{background:" + CssColour(colour) + "}\n";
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

void AppendRunStart(std::string& out, std::uint8_t attribute) {
    out += "<span class=\"f" + std::to_string(attribute & 15) + " b" +
           std::to_string((attribute >> 4) & 7);
    if ((attribute & kBlink) != 0) out += " k";
    out += "\">";
}

void AppendPage(std::string& out, const ScreenCells& page, int number) {
    out += "<div class=\"page\" id=\"page-" + std::to_string(number) + "\">";
    for (int row = 0; row < kScreenRows; ++row) {
        out += "<div class=\"r\">";
        for (int column = 0; column < kScreenColumns;) {
            std::uint8_t attribute = page[row * kScreenColumns + column].attribute;
            AppendRunStart(out, attribute);
            for (; column < kScreenColumns &&
                   page[row * kScreenColumns + column].attribute == attribute;
                 ++column) {
                AppendEscaped(out, page[row * kScreenColumns + column].character);
            }
            out += "</span>";
        }
        out += "</div>\n";
    }
    out += "</div>\n";
}

}  // namespace

std::uint32_t VgaColour(int colour) { return kVgaPalette[colour & 15]; }

std::string HtmlForm(const Pages& pages, std::string_view title) {
    std::string out =
        "<!DOCTYPE html>\n"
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
    int number = 0;
    for (const ScreenCells& page : pages) AppendPage(out, page, ++number);
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace tack
