// The two tables the renderer copies its bytes from: the bytes of each code's
// glyph for either character set, and the SGR sequence of each attribute.
// They are made when the first terminal starts, so that a program that never
// shows one makes none, and no look at them passes a guard.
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

struct RenderTables {
    // UTF-8 and code page 437. For a code page 437 terminal each code is its
    // own byte, but those the terminal would act on go as the nearest glyph
    // it shows.
    std::array<GlyphTable, 2> glyphs;
    ColourTable colours;  // the colours of every attribute as one SGR sequence
    bool made = false;
};
extern RenderTables gRenderTables;

// Makes the tables the first time; a terminal calls it as it starts.
void MakeRenderTables();

inline const GlyphTable& Glyphs(Charset charset) {
    return gRenderTables.glyphs[charset == Charset::kCp437 ? 1 : 0];
}
inline const ColourTable& ColourSequences() { return gRenderTables.colours; }

}  // namespace tack
