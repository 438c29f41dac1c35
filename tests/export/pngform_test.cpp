#include "export/pngform.h"

#include <ansilove.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "export/vga.h"
#include "pagecheck.h"

namespace tack {
namespace {

using testing_export::FixturePath;
using testing_export::PagesOfFile;
using testing_export::WriteScreenFile;

std::uint32_t PixelAt(const PngImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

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

std::string DrawnBytes(const ScreenCells& page, int scale = 1) {
    std::string png;
    std::string problem;
    EXPECT_TRUE(DrawPagePng(page, scale, png, problem)) << problem;
    return png;
}

PngImage Drawn(const ScreenCells& page, int scale = 1) {
    PngImage image;
    EXPECT_TRUE(ReadPngImage(DrawnBytes(page, scale), image));
    return image;
}

// Every character in every attribute somewhere on four pages.
Pages AllCellPages() {
    Pages pages(4);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (std::size_t i = 0; i < pages[page].size(); ++i) {
            pages[page][i] = Cell{static_cast<std::uint8_t>(i % 256),
                                  static_cast<std::uint8_t>((i / 256 + 8 * i + 64 * page) % 256)};
        }
    }
    return pages;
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
        {1, {0x000000, 0xFF5555}},  // s
        {7, {0x000000}},            // the blank after "steady"
        {8, {0x000000, 0x00AAAA}},  // b of "blink": black, not dark grey
        {13, {0x000000}},           // the blinking blank after it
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

// libansilove, whose drawing of the PC font the images follow, loaded only
// here: the programs do not need it.
struct Ansilove {
    void* library = nullptr;
    decltype(&ansilove_init) init = nullptr;
    decltype(&ansilove_binary) binary = nullptr;
    decltype(&ansilove_clean) clean = nullptr;
    Ansilove() {
        library = dlopen("libansilove.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        init = reinterpret_cast<decltype(init)>(dlsym(library, "ansilove_init"));
        binary = reinterpret_cast<decltype(binary)>(dlsym(library, "ansilove_binary"));
        clean = reinterpret_cast<decltype(clean)>(dlsym(library, "ansilove_clean"));
    }
    ~Ansilove() {
        if (library != nullptr) dlclose(library);
    }
    bool Loaded() const { return init != nullptr && binary != nullptr && clean != nullptr; }
};

// The page as libansilove draws it from its cells (character and attribute)
// in its IBM PC 80 x 25 font, the blink bit as blink.
PngImage DrawnByAnsilove(const Ansilove& ansilove, const ScreenCells& page) {
    std::string screen;
    for (const Cell& cell : page) {
        screen += static_cast<char>(cell.character);
        screen += static_cast<char>(cell.attribute);
    }
    ansilove_ctx context;
    ansilove_options options;
    EXPECT_EQ(ansilove.init(&context, &options), 0);
    context.buffer = reinterpret_cast<std::uint8_t*>(screen.data());
    context.length = screen.size();
    context.maplen = 0;
    options.columns = kScreenColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = kGlyphWidth;
    options.icecolors = false;
    EXPECT_EQ(ansilove.binary(&context, &options), 0);
    PngImage image;
    EXPECT_TRUE(ReadPngImage(std::string_view(reinterpret_cast<const char*>(context.png.buffer),
                                              static_cast<std::size_t>(context.png.length)),
                             image));
    context.buffer = nullptr;  // ours, not the library's to unmap
    context.length = 0;
    ansilove.clean(&context);
    return image;
}

TEST(DrawPagePng, SameAsLibansiloveInEveryPixel) {
    Ansilove ansilove;
    if (!ansilove.Loaded()) GTEST_SKIP() << "libansilove is not installed (Debian libansilove1)";
    Pages pages = AllCellPages();
    for (const char* fixture : {"news.scr", "colours.scr", "glyphs.scr", "blink.scr"}) {
        for (const ScreenCells& page : PagesOfFile(FixturePath(fixture))) pages.push_back(page);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // libansilove draws a blinking cell on black on dark grey; a still
        // picture shows the blink's visible phase on the cell's own background.
        ScreenCells still = pages[i];
        for (Cell& cell : still) cell.attribute &= 0x7F;
        PngImage ours = Drawn(pages[i]);
        PngImage theirs = DrawnByAnsilove(ansilove, still);
        ASSERT_EQ(theirs.width, ours.width);
        ASSERT_EQ(theirs.height, ours.height);
        for (int y = 0; y < ours.height; ++y) {
            for (int x = 0; x < ours.width; ++x) {
                ASSERT_EQ(PixelAt(ours, x, y), PixelAt(theirs, x, y))
                    << "column " << x / kGlyphWidth + 1 << ", row " << y / kGlyphHeight + 1
                    << ", character " << int(pages[i][y / 16 * 80 + x / 8].character);
            }
        }
    }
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
