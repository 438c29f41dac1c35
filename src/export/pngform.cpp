#include "export/pngform.h"

#include <ansilove.h>
#include <png.h>

#include <cstring>

namespace tack {

namespace {

constexpr int kImageWidth = kScreenColumns * kGlyphWidth;
constexpr int kImageHeight = kScreenRows * kGlyphHeight;

// The binary screen form libansilove draws: character and attribute per cell.
std::string BinaryScreen(const ScreenCells& page) {
    std::string screen;
    screen.reserve(page.size() * 2);
    for (const Cell& cell : page) {
        screen += static_cast<char>(cell.character);
        screen += static_cast<char>(cell.attribute);
    }
    return screen;
}

}  // namespace

bool DrawPagePng(const ScreenCells& page, std::string& png, std::string& problem) {
    std::string screen = BinaryScreen(page);
    ansilove_ctx context;
    ansilove_options options;
    if (ansilove_init(&context, &options) != 0) {
        problem = "the drawing library cannot start";
        return false;
    }
    context.buffer = reinterpret_cast<std::uint8_t*>(screen.data());
    context.length = screen.size();
    context.maplen = 0;
    options.columns = kScreenColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = kGlyphWidth;
    options.icecolors = false;  // the top attribute bit is blink, not a bright background
    bool drawn = ansilove_binary(&context, &options) == 0;
    if (drawn) {
        png.assign(reinterpret_cast<const char*>(context.png.buffer),
                   static_cast<std::size_t>(context.png.length));
    } else {
        problem = ansilove_error(&context);
    }
    context.buffer = nullptr;  // ours, not the library's to unmap
    context.length = 0;
    ansilove_clean(&context);
    if (!drawn) return false;
    // The image must be the whole screen and nothing else.
    PngImage image;
    if (!ReadPngImage(png, image) || image.width != kImageWidth || image.height != kImageHeight) {
        problem = "the drawing library gave an image of the wrong size";
        return false;
    }
    return true;
}

bool ReadPngImage(std::string_view data, PngImage& image) {
    png_image reading;
    std::memset(&reading, 0, sizeof reading);
    reading.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reading, data.data(), data.size())) return false;
    reading.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(reading));
    if (!png_image_finish_read(&reading, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&reading);
        return false;
    }
    image.width = static_cast<int>(reading.width);
    image.height = static_cast<int>(reading.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const png_byte* pixel = rgb.data() + i * 3;
        image.pixels[i] =
            (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
    }
    return true;
}

}  // namespace tack
