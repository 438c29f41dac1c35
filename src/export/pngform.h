// A page as a PNG image, drawn by libansilove from the page's cells in the
// PC's 8 x 16 font and VGA colours: 640 x 400 pixels. Blinking cells are
// drawn as they stand when the blink shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/console.h"

namespace tack {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// Draws the page. Returns true with the PNG file's bytes in png, or false with
// what went wrong in problem.
bool DrawPagePng(const ScreenCells& page, std::string& png, std::string& problem);

// A decoded image, pixels in rows from the top left as 0xRRGGBB.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Decodes a PNG file of any colour type; false when data is not one.
bool ReadPngImage(std::string_view data, PngImage& image);

}  // namespace tack
