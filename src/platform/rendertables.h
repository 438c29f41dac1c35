// The two tables the renderer copies its bytes from, each made once: the
// bytes of each code's glyph for either character set, and the SGR sequence
// of each attribute; and the glyphs of a stretch of cells put from the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/terminal.h"

namespace tack {

// The bytes of each code's glyph, made once: at most three (UTF-8), and the
// fourth holds their count, so that one 4-byte copy and one add send it.
struct GlyphTable {
    std::array<std::array<char, 4>, 256> entries{};
    bool asciiAsItself = false;  // the codes 32 to 126 go as their own byte
    static constexpr std::size_t kCountAt = 3;
    std::string_view Bytes(std::uint8_t code) const {
        return std::string_view(entries[code].data(),
                                static_cast<std::uint8_t>(entries[code][kCountAt]));
    }
    // Copies the glyph's four table bytes to out; returns the end of its own.
    char* Put(char* out, std::uint8_t code) const {
        std::memcpy(out, entries[code].data(), 4);
        return out + static_cast<std::uint8_t>(out[kCountAt]);
    }
};

// The table of a character set. For a code page 437 terminal each code is its
// own byte, but those the terminal would act on go as the nearest glyph it
// shows.
GlyphTable MakeGlyphTable(Charset charset);
// Inline, as the renderer asks at every row: both tables are made at once,
// so each look passes one guard.
inline const GlyphTable& Glyphs(Charset charset) {
    static const std::array<GlyphTable, 2> tables = {MakeGlyphTable(Charset::kUtf8),
                                                     MakeGlyphTable(Charset::kCp437)};
    return tables[charset == Charset::kCp437 ? 1 : 0];
}

// The glyphs of the cells from first up to last, written at out (which has
// room for four bytes a cell, and for sixteen more); returns their end.
// Sixteen cells at a time where the processor has SSE2 and their characters
// are printable ASCII (the common case, each its own byte).
char* PutGlyphs(const GlyphTable& glyphs, const Cell* first, const Cell* last, char* out);

// The SGR sequence of each attribute, made once: at most 14 bytes, and the
// sixteenth holds their count, so that one 16-byte copy and one add send it.
struct ColourTable {
    std::array<std::array<char, 16>, 256> entries{};
    static constexpr std::size_t kCountAt = 15;
    // Copies the attribute's sixteen table bytes to out; returns the end of its own.
    char* Put(char* out, std::uint8_t attribute) const {
        std::memcpy(out, entries[attribute].data(), 16);
        return out + static_cast<std::uint8_t>(out[kCountAt]);
    }
};

// The colours of every attribute as one SGR sequence.
ColourTable MakeColourTable();
inline const ColourTable& ColourSequences() {
    static const ColourTable table = MakeColourTable();
    return table;
}

}  // namespace tack
