// The two tables the renderer copies its bytes from, made as the program
// starts (so that no look at them passes a guard): the bytes of each code's
// glyph for either character set, and the SGR sequence of each attribute.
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

// The tables of UTF-8 and of code page 437. For a code page 437 terminal each
// code is its own byte, but those the terminal would act on go as the nearest
// glyph it shows.
extern const std::array<GlyphTable, 2> kGlyphTables;
inline const GlyphTable& Glyphs(Charset charset) {
    return kGlyphTables[charset == Charset::kCp437 ? 1 : 0];
}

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
extern const ColourTable kColourSequences;

}  // namespace tack
