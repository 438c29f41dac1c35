// Helpers of the PNG tests: a page drawn as a PNG image and read back, and
// its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "export/pngform.h"

namespace tack::testing_png {

inline std::uint32_t PixelAt(const PngImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

inline std::string DrawnBytes(const ScreenCells& page, int scale = 1) {
    std::string png;
    std::string problem;
    EXPECT_TRUE(DrawPagePng(page, scale, png, problem)) << problem;
    return png;
}

inline PngImage Drawn(const ScreenCells& page, int scale = 1) {
    PngImage image;
    EXPECT_TRUE(ReadPngImage(DrawnBytes(page, scale), image));
    return image;
}

}  // namespace tack::testing_png
