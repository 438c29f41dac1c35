#include "export/pngform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "export/vga.h"
#include "pagecheck.h"
#include "pngcheck.h"

namespace tack {
namespace {

using testing_export::FixturePath;
using testing_export::PagesOfFile;
using testing_export::WriteScreenFile;
using testing_png::Drawn;
using testing_png::DrawnBytes;
using testing_png::PixelAt;

// The colours found in one cell of an image at scale 1.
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

TEST(DrawPagePng, BlinkingTextStandsOnItsOwnBackground) {
    // Steady light red, then blinking cyan on black, then blinking cyan on blue.
    std::string path = WriteScreenFile("blinkblack.scr", {"@0C@steady @0c@blink @1c@blue"});
    PngImage image = Drawn(PagesOfFile(path).front());
    struct CellCase {
        int column;
        std::vector<std::uint32_t> colours;
    };
    const CellCase cases[] = {
        {1, {0x000000, 0xFF5555}},   // s
        {7, {0x000000}},             // the blank after "steady"
        {8, {0x000000, 0x00AAAA}},   // b of "blink": black, not dark grey
        {13, {0x000000}},            // the blinking blank after it
        {14, {0x0000AA, 0x00AAAA}},  // b of "blue"
    };
    for (const CellCase& test : cases) {
        SCOPED_TRACE("column " + std::to_string(test.column));
        EXPECT_EQ(CellColours(image, test.column, 1), test.colours);
    }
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

TEST(DrawPagePng, ScaleDrawsEveryPixelAsASquare) {
    ScreenCells page = PagesOfFile(FixturePath("news.scr")).front();
    PngImage single = Drawn(page);
    for (int scale = 2; scale <= kMaxScale; ++scale) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        PngImage scaled = Drawn(page, scale);
        ASSERT_EQ(scaled.width, 640 * scale);
        ASSERT_EQ(scaled.height, 400 * scale);
        int differing = 0;
        for (int y = 0; y < scaled.height; ++y) {
            for (int x = 0; x < scaled.width; ++x) {
                differing += PixelAt(scaled, x, y) != PixelAt(single, x / scale, y / scale);
            }
        }
        EXPECT_EQ(differing, 0);
    }
    std::string png;
    std::string problem;
    EXPECT_FALSE(DrawPagePng(page, 5, png, problem));
    EXPECT_EQ(problem, "the scale is not 1 to 4");
}

TEST(HasExportMark, FoundInTheImagesHead) {
    std::string png = DrawnBytes(PagesOfFile(FixturePath("news.scr")).front());
    EXPECT_TRUE(HasExportMark(png));
    EXPECT_TRUE(HasExportMark(png.substr(0, kMarkHeadSize)));
    // The mark's text chunk, as it stands after the palette.
    std::string chunk = std::string("\0\0\0\x13tEXt", 8) + std::string("Software\0tackexport", 19);
    std::size_t at = png.find(chunk);
    ASSERT_NE(at, std::string::npos);
    std::string otherProgram = png;
    otherProgram.replace(at + 8 + 9, 10, "gimp 2.10 ");
    std::string withoutMark = png.substr(0, at) + png.substr(at + chunk.size() + 4);
    const std::pair<const char*, std::string> notMarked[] = {
        {"another program's text", otherProgram},
        {"no text chunk", withoutMark},
        {"cut before the mark", png.substr(0, at + 12)},
        {"not a PNG", "Software\0tackexport"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : notMarked) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HasExportMark(bytes));
    }
    PngImage image;
    EXPECT_TRUE(ReadPngImage(withoutMark, image));  // still an image, only unmarked
}

TEST(ReadPngImage, RefusesWhatIsNoImage) {
    PngImage image;
    EXPECT_FALSE(ReadPngImage("", image));
    EXPECT_FALSE(ReadPngImage("\x89PNG\r\n\x1a\n broken", image));
}

}  // namespace
}  // namespace tack
