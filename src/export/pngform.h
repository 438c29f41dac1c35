// A page as a PNG image in the PC's 8 x 16 font and VGA colours: 640 x 400
// pixels, or each pixel as N x N at scale N. Blinking cells are drawn as they
// stand when the blink shows them. Every image carries the export's mark, so
// that a later export can tell the pages it made from a user's own files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace tack {

inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 4;

// How the image data is compressed: zlib's level and strategy, and the PNG
// row filter. The default is the export's choice: a row that repeats the one
// above it filters to zeros, and runs of one colour are what these images
// hold, so run-length matching does nearly as well as the full search at a
// third of its time (docs/performance.md has the table).
struct PngDeflate {
    int level = 6;
    int strategy = 3;   // Z_RLE
    int filter = 0x20;  // PNG_FILTER_UP
};

// Draws the page with each pixel as scale x scale. Returns true with the PNG
// file's bytes in png, or false with what went wrong in problem.
bool DrawPagePng(const ScreenCells& page, int scale, std::string& png, std::string& problem,
                 const PngDeflate& deflate = PngDeflate{});

// True when the first bytes of a file (its first 512 or all of a shorter one)
// are a PNG image with the export's mark.
bool HasExportMark(std::string_view head);
inline constexpr std::size_t kMarkHeadSize = 512;

// A decoded image, pixels in rows from the top left as 0xRRGGBB.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Decodes a PNG file of any colour type; false when data is not one.
bool ReadPngImage(std::string_view data, PngImage& image);

}  // namespace tack
