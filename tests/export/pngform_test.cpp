#include "export/pngform.h"

#include <gtest/gtest.h>

#include <string>

#include "export/htmlform.h"
#include "pagecheck.h"

namespace tack {
namespace {

using testing_export::FixturePath;
using testing_export::PagesOfFile;

std::uint32_t PixelAt(const PngImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// The colours found in one cell of the image.
std::vector<std::uint32_t> CellColours(const PngImage& image, int column, int row) {
    std::vector<std::uint32_t> colours;
    for (int y = (row - 1) * kGlyphHeight; y < row * kGlyphHeight; ++y) {
        for (int x = (column - 1) * kGlyphWidth; x < column * kGlyphWidth; ++x) {
            std::uint32_t colour = PixelAt(image, x, y);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
                colours.push_back(colour);
            }
        }
    }
    std::sort(colours.begin(), colours.end());
    return colours;
}

PngImage Drawn(const ScreenCells& page) {
    std::string png;
    std::string problem;
    EXPECT_TRUE(DrawPagePng(page, png, problem)) << problem;
    PngImage image;
    EXPECT_TRUE(ReadPngImage(png, image));
    return image;
}

TEST(DrawPagePng, EveryColourInThePcFont) {
    ScreenCells page;
    page.fill(Cell{});
    // Row 1: blanks on each background; row 2: full blocks in each foreground;
    // row 3: a blinking block and a blinking blank, drawn as the blink shows them.
    for (int colour = 0; colour < 8; ++colour) page[colour] = Cell{' ', std::uint8_t(colour << 4)};
    for (int colour = 0; colour < 16; ++colour) page[80 + colour] = Cell{219, std::uint8_t(colour)};
    page[160] = Cell{219, 0xE9};
    page[161] = Cell{' ', 0xE9};
    page[162] = Cell{'A', 0x4E};
    PngImage image = Drawn(page);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    for (int colour = 0; colour < 8; ++colour) {
        SCOPED_TRACE("background " + std::to_string(colour));
        EXPECT_EQ(CellColours(image, colour + 1, 1), std::vector<std::uint32_t>{VgaColour(colour)});
    }
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE("foreground " + std::to_string(colour));
        EXPECT_EQ(CellColours(image, colour + 1, 2), std::vector<std::uint32_t>{VgaColour(colour)});
    }
    EXPECT_EQ(CellColours(image, 1, 3), std::vector<std::uint32_t>{VgaColour(9)});
    EXPECT_EQ(CellColours(image, 2, 3), std::vector<std::uint32_t>{VgaColour(6)});  // brown
    // A letter: yellow ink on red, the top two pixel rows of the 8 x 16 glyph empty.
    EXPECT_EQ(CellColours(image, 3, 3), (std::vector<std::uint32_t>{0xAA0000, 0xFFFF55}));
    EXPECT_EQ(PixelAt(image, 2 * kGlyphWidth + 3, 2 * kGlyphHeight + 1), 0xAA0000u);
    EXPECT_EQ(CellColours(image, 80, 25), std::vector<std::uint32_t>{0x000000});
}

TEST(DrawPagePng, ExampleBulletinFirstPage) {
    PngImage image = Drawn(PagesOfFile(FixturePath("news.scr")).front());
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    struct CellColoursCase {
        int column;
        int row;
        std::vector<std::uint32_t> colours;
    };
    const CellColoursCase cases[] = {
        {1, 1, {0x000000}},             // cleared by the clear code
        {1, 2, {0x0000AA}},             // the title box
        {80, 2, {0x000000}},            // no line reaches column 80
        {28, 3, {0x0000AA, 0xFFFFFF}},  // "M" of the title
        {4, 5, {0x0000AA, 0xFFFF55}},   // the frame's corner
        {1, 25, {0x000000}},            // the prompt's row, cleared
    };
    for (const CellColoursCase& test : cases) {
        SCOPED_TRACE("column " + std::to_string(test.column) + ", row " + std::to_string(test.row));
        EXPECT_EQ(CellColours(image, test.column, test.row), test.colours);
    }
}

TEST(ReadPngImage, RefusesWhatIsNoImage) {
    PngImage image;
    EXPECT_FALSE(ReadPngImage("", image));
    EXPECT_FALSE(ReadPngImage("\x89PNG\r\n\x1a\n broken", image));
}

}  // namespace
}  // namespace tack
