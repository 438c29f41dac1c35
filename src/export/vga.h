// The PC's VGA text mode as the pictures of a page show it: its 16 colours
// and its 8 x 16 font of code page 437.
#pragma once

#include <cstdint>

namespace tack {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// The VGA palette's colour of a console colour 0-15, as 0xRRGGBB.
std::uint32_t VgaColour(int colour);

// One pixel row (0 to 15, from the top) of a character's glyph: bit 7 is the
// leftmost pixel, a set bit shows the foreground.
std::uint8_t GlyphRow(std::uint8_t character, int row);

}  // namespace tack
