/*
 * Fills the global tables that turn a character code or an attribute byte into ready terminal
 * bytes. MakeRenderTables builds a glyph table for each character set and one colour table, then
 * marks them made; until it has run, a lookup finds a zeroed entry with a count of 0 and adds
 * nothing to the output.
 */
#include "platform/rendertables.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/terminalcodes.h"

namespace tack {

namespace {

void SetGlyph(GlyphTable& glyphs, int code, std::string_view bytes) {
    // The count goes in the fourth byte, so bytes may hold at most three. U+2500 in UTF-8 is E2 94
    // 80, which makes the entry E2 94 80 03.
    std::copy(bytes.begin(), bytes.end(), glyphs.entries[static_cast<std::size_t>(code)].begin());
    glyphs.entries[static_cast<std::size_t>(code)][GlyphTable::kCountAt] =
        static_cast<char>(bytes.size());
}

bool AsciiAsItself(const GlyphTable& glyphs) {
    for (int code = 32; code < 127; ++code) {
        const std::string_view bytes = glyphs.Bytes(static_cast<std::uint8_t>(code));
        if (bytes.size() != 1 || bytes[0] != static_cast<char>(code)) return false;
    }
    return true;
}

GlyphTable MakeGlyphTable(Charset charset) {
    GlyphTable glyphs;
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        if (charset == Charset::kCp437) {
            const char byte = static_cast<char>(TerminalCharacter(code));
            SetGlyph(glyphs, c, std::string_view(&byte, 1));
        } else {
            std::string utf8;
            AppendUtf8(utf8, Cp437Glyph(code));
            SetGlyph(glyphs, c, utf8);
        }
    }
    glyphs.asciiAsItself = AsciiAsItself(glyphs);
    return glyphs;
}

ColourTable MakeColourTable() {
    ColourTable colourTable;
    for (int attribute = 0; attribute < 256; ++attribute) {
        const Colours colours = ColoursOf(static_cast<std::uint8_t>(attribute));
        char sgr[16];
        // Foregrounds below 8 count from SGR 30 and the bright ones from 90; backgrounds count
        // from 40 whatever their number.
        const int foreground = (colours.foreground < 8 ? 30 : 90) + SgrColour(colours.foreground);
        const int background = 40 + SgrColour(colours.background);
        char* at = control::PutColourRendition(sgr, foreground, background, colours.blink);
        std::array<char, 16>& entry = colourTable.entries[static_cast<std::size_t>(attribute)];
        std::copy(sgr, at, entry.begin());
        entry[ColourTable::kCountAt] = static_cast<char>(at - sgr);
    }
    return colourTable;
}

}  // namespace

RenderTables gRenderTables;

void MakeRenderTables() {
    if (gRenderTables.made) return;
    // The order matters: Glyphs takes index 0 for UTF-8 and 1 for code page 437.
    gRenderTables.glyphs = {MakeGlyphTable(Charset::kUtf8), MakeGlyphTable(Charset::kCp437)};
    gRenderTables.colours = MakeColourTable();
    gRenderTables.made = true;
}

}  // namespace tack
