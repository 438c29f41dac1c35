/*
 * Turns a text page into a 16-colour PNG held in memory, and reads PNG files back. DrawPagePng
 * checks the scale and owns the row buffer and the PngOutput; EncodePage drives libpng, has
 * PackRow fill each distinct pixel row, and gets the encoded bytes into the string through
 * AppendToOutput. A failure inside libpng or the append jumps back to EncodePage's setjmp, with
 * PngOutput telling whether memory ran out. The text chunk written ahead of the image data is what
 * HasExportMark looks for, so the two must stay in step.
 */
#include "export/pngform.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "export/vga.h"

namespace tack {

namespace {

// The mark: a text chunk naming the program that made the image.
static_assert(PngDeflate{}.strategy == Z_RLE && PngDeflate{}.filter == PNG_FILTER_UP);

constexpr char kMarkKey[] = "Software";
constexpr char kMarkText[] = "tackexport";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// libpng holds this one object as both its error pointer and its I/O pointer, so the callbacks
// share the flag. It lives in DrawPagePng's frame, outside the setjmp, so the flag keeps its value
// across the jump.
struct PngOutput {
    std::string* bytes;
    bool outOfMemory = false;
};

// The library's errors and warnings are not for the user's terminal: an
// error comes back to EncodePage, which names it; warnings are dropped.
[[noreturn]] void TakeLibraryError(png_structp writing, png_const_charp message) {
    auto* output = static_cast<PngOutput*>(png_get_error_ptr(writing));
    // The library's own allocations fail with "Out of memory" or "insufficient memory".
    if (message != nullptr && std::strstr(message, "memory") != nullptr) output->outOfMemory = true;
    png_longjmp(writing, 1);
}

void DropLibraryWarning(png_structp, png_const_charp) {}

void AppendToOutput(png_structp writing, png_bytep data, png_size_t length) {
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(writing));
    // An exception must not travel through libpng's C frames, so it becomes a flag here. The error
    // is raised only after the handler has ended, because a longjmp out of it would skip the
    // exception's cleanup.
    try {
        output->bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        output->outOfMemory = true;
    }
    if (output->outOfMemory) png_error(writing, "no memory left");
}

// Given a null flush function, libpng would fall back on its own, which takes the I/O pointer for
// a FILE.
void FlushNothing(png_structp) {}

// Packs one pixel row of the image, two 4-bit palette indexes a byte.
void PackRow(const ScreenCells& page, int scale, int y, png_byte* row, std::size_t rowSize) {
    // At scale 2, y = 50 falls in text row 50 / 32 = 1 and glyph row 25 % 16 = 9.
    int textRow = y / (kGlyphHeight * scale);
    int glyphRow = (y / scale) % kGlyphHeight;
    // Pixels are ORed in below, so the previous row's bits must be cleared first.
    std::memset(row, 0, rowSize);
    std::size_t pixel = 0;
    for (int column = 0; column < kScreenColumns; ++column) {
        const Cell& cell = CellAt(page, column + 1, textRow + 1);
        // A blinking cell as the blink shows it: the blink bit is no background colour.
        const Colours colours = ColoursOf(cell.attribute);
        auto foreground = static_cast<png_byte>(colours.foreground);
        auto background = static_cast<png_byte>(colours.background);
        std::uint8_t bits = GlyphRow(cell.character, glyphRow);
        for (int x = 0; x < kGlyphWidth; ++x) {
            png_byte index = (bits & (0x80 >> x)) != 0 ? foreground : background;
            for (int copy = 0; copy < scale; ++copy, ++pixel) {
                // The even pixel takes the high four bits: indexes 1 and 14 make the byte 0x1E.
                row[pixel / 2] |= pixel % 2 == 0 ? static_cast<png_byte>(index << 4) : index;
            }
        }
    }
}

// The libpng part. An error comes back here by longjmp, so no object with a
// destructor lives in this frame; row is the caller's buffer for one row.
bool EncodePage(const ScreenCells& page, int scale, const PngDeflate& deflate, PngOutput& output,
                png_byte* row, std::size_t rowSize, const char*& problem) {
    png_structp writing = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, TakeLibraryError,
                                                  DropLibraryWarning);
    if (writing == nullptr) {
        problem = "no memory left";
        return false;
    }
    png_infop info = png_create_info_struct(writing);
    // Both handles are assigned before setjmp and not changed between it and a jump, so they still
    // hold their values when an error lands here.
    if (info == nullptr || setjmp(png_jmpbuf(writing))) {
        png_destroy_write_struct(&writing, &info);
        problem = output.outOfMemory ? "no memory left" : "the PNG library failed";
        return false;
    }
    png_set_write_fn(writing, &output, AppendToOutput, FlushNothing);
    png_set_compression_level(writing, deflate.level);
    png_set_compression_strategy(writing, deflate.strategy);
    png_set_filter(writing, PNG_FILTER_TYPE_BASE, deflate.filter);
    int width = kScreenColumns * kGlyphWidth * scale;
    int height = kScreenRows * kGlyphHeight * scale;
    png_set_IHDR(writing, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int colour = 0; colour < 16; ++colour) {
        std::uint32_t rgb = VgaColour(colour);
        palette[colour] = png_color{static_cast<png_byte>(rgb >> 16),
                                    static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)};
    }
    png_set_PLTE(writing, info, palette, 16);
    // Must be set before png_write_info, so that the chunk comes ahead of IDAT, where
    // HasExportMark stops looking.
    png_text mark{};
    mark.compression = PNG_TEXT_COMPRESSION_NONE;
    mark.key = const_cast<char*>(kMarkKey);
    mark.text = const_cast<char*>(kMarkText);
    mark.text_length = std::strlen(kMarkText);
    png_set_text(writing, info, &mark, 1);
    png_write_info(writing, info);
    for (int y = 0; y < height; ++y) {
        // The scale's copies of a pixel row are the same row.
        if (y % scale == 0) PackRow(page, scale, y, row, rowSize);
        png_write_row(writing, row);
    }
    png_write_end(writing, info);
    png_destroy_write_struct(&writing, &info);
    return true;
}

}  // namespace

bool DrawPagePng(const ScreenCells& page, int scale, std::string& png, std::string& problem,
                 const PngDeflate& deflate) {
    png.clear();
    if (scale < kMinScale || scale > kMaxScale) {
        problem = "the scale is not 1 to 4";
        return false;
    }
    // Two pixels a byte: 640 x 3 / 2 = 960 bytes at scale 3.
    std::vector<png_byte> row(static_cast<std::size_t>(kScreenColumns * kGlyphWidth * scale) / 2);
    PngOutput output{&png};
    const char* failure = nullptr;
    if (!EncodePage(page, scale, deflate, output, row.data(), row.size(), failure)) {
        problem = failure;
        // An error midway leaves the bytes already appended, so the partial file is dropped.
        png.clear();
        return false;
    }
    return true;
}

bool HasExportMark(std::string_view head) {
    if (head.substr(0, kPngSignature.size()) != kPngSignature) return false;
    std::string_view wanted(kMarkKey, sizeof kMarkKey);  // the key and its terminating 0
    std::size_t at = kPngSignature.size();
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC. IHDR with
    // its 13 data bytes moves at from 8 to 33; the mark's data is 9 + 10 = 19 bytes long.
    while (at + 8 <= head.size()) {
        auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(std::uint8_t(head[i]));
        };
        std::uint32_t length =
            byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        std::string_view type = head.substr(at + 4, 4);
        if (type == "IDAT" || type == "IEND") return false;
        // A text chunk cut off by the end of head is passed over, not compared in part.
        if (type == "tEXt" && at + 8 + length <= head.size()) {
            std::string_view data = head.substr(at + 8, length);
            if (data.substr(0, wanted.size()) == wanted &&
                data.substr(wanted.size()) == kMarkText) {
                return true;
            }
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

bool ReadPngImage(std::string_view data, PngImage& image) {
    png_image reading;
    std::memset(&reading, 0, sizeof reading);
    reading.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reading, data.data(), data.size())) return false;
    reading.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(reading));
    // With no background given, libpng composites transparent pixels onto what the buffer holds,
    // here the vector's zeros, so they come out over black. A row stride of 0 means rows without
    // padding, which the i * 3 below relies on.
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
