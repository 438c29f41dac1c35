/*
 * Checks how the colours and characters of art become what a text screen can show: 16 foregrounds,
 * 8 dark backgrounds and the glyphs of code page 437. RGB values go through the nearest-colour
 * functions with and without a cache, and both ways must agree. Palette numbers become RGB or
 * console colours, and code page glyphs are turned back into their codes.
 */
#include "import/colours.h"

#include <gtest/gtest.h>

#include "export/vga.h"
#include "import/characters.h"
#include "platform/cp437.h"

namespace tack {
namespace {

TEST(NearestColour, TheConsoleColoursAreThemselves) {
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(NearestForeground(ConsoleRgb(colour)), colour);
        // Backgrounds have the dark half alone, so 8 to 15 cannot map to themselves there.
        if (colour < 8) {
            EXPECT_EQ(NearestBackground(ConsoleRgb(colour)), colour);
        }
        EXPECT_EQ(ConsoleColourDistance(colour, colour), 0.0);
    }
    EXPECT_EQ(ConsoleRgb(6), (Rgb{0xAA, 0x55, 0x00}));  // brown, as the PNG and web forms draw it
}

// Taking 8 off the bright colour would not do: dark grey (8) goes to 7 rather than 0, and yellow
// (14) to 2 rather than 6.
TEST(NearestColour, ABrightBackgroundBecomesTheDarkOneNearestByEye) {
    // dark grey, light blue, light green, light cyan, light red, light magenta, yellow, white
    const int expected[8] = {7, 1, 2, 3, 4, 5, 2, 7};
    for (int bright = 8; bright < 16; ++bright) {
        EXPECT_EQ(NearestDarkColour(bright), expected[bright - 8]) << bright;
    }
}

TEST(NearestColour, TerminalColoursByTheirLook) {
    struct Case {
        Rgb colour;
        int foreground;
        int background;
    };
    const Case cases[] = {
        {{0xFF, 0xA5, 0x00}, 6, 6},   // orange: brown
        {{0x80, 0x80, 0x80}, 7, 7},   // mid grey
        {{0x30, 0x30, 0x30}, 8, 0},   // a dark grey is no background
        {{0x80, 0x00, 0x80}, 5, 5},   // purple
        {{0x00, 0x00, 0xFF}, 1, 1},   // pure blue
        {{0xFF, 0xFF, 0xE0}, 15, 7},  // a light yellow
    };
    // One cache answers for foregrounds and backgrounds, so it must keep them apart: 0x303030 is 8
    // as the one and 0 as the other.
    NearestColourCache cache;
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.colour.red) * 65536 + test.colour.green * 256 + test.colour.blue);
        EXPECT_EQ(NearestForeground(test.colour), test.foreground);
        EXPECT_EQ(NearestBackground(test.colour), test.background);
        EXPECT_EQ(NearestForeground(test.colour, cache), test.foreground);
        EXPECT_EQ(NearestBackground(test.colour, cache), test.background);
    }
}

// The cube index is 16 + 36 × red + 6 × green + blue, in levels 0 to 5: 110 is levels 2, 3, 4.
// Greys start at 8 and rise by 10, so 255 gives 8 + 23 × 10 = 0xEE.
TEST(TerminalPaletteColour, CubeAndGreys) {
    EXPECT_EQ(TerminalPaletteColour(16), (Rgb{0, 0, 0}));
    EXPECT_EQ(TerminalPaletteColour(21), (Rgb{0, 0, 0xFF}));
    EXPECT_EQ(TerminalPaletteColour(196), (Rgb{0xFF, 0, 0}));
    EXPECT_EQ(TerminalPaletteColour(110), (Rgb{0x87, 0xAF, 0xD7}));
    EXPECT_EQ(TerminalPaletteColour(231), (Rgb{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(TerminalPaletteColour(232), (Rgb{8, 8, 8}));
    EXPECT_EQ(TerminalPaletteColour(255), (Rgb{0xEE, 0xEE, 0xEE}));
    // 0-15 in the ANSI order: 1 is red, 4 blue.
    EXPECT_EQ(ConsoleColourOfIndex(1), 4);
    EXPECT_EQ(ConsoleColourOfIndex(4), 1);
    // 11 is bright, red and green (8 + 1 + 2); red counts 4 in the console order, which makes 8 +
    // 4 + 2 = 14.
    EXPECT_EQ(ConsoleColourOfIndex(11), 14);
    EXPECT_EQ(TerminalPaletteColour(9), ConsoleRgb(12));
}

TEST(ArtCharacterOf, EveryGlyphOfTheCodePageIsItsOwnCode) {
    for (int code = 1; code < 256; ++code) {
        ArtCharacter character = ArtCharacterOf(Cp437Glyph(static_cast<std::uint8_t>(code)));
        EXPECT_EQ(character.kind, ArtCharacter::Kind::kExact) << code;
        EXPECT_EQ(int(character.code), code);
        EXPECT_EQ(character.width, 1);
    }
}

TEST(ArtCharacterOf, TheGlyphOfTenIsTheGlyphOfNineInverted) {
    // What lets a ◙ show as drawn: ○ with its colours swapped.
    for (int row = 0; row < kGlyphHeight; ++row) {
        // The complement is taken on an int and sets the bits above the row's eight, so without
        // the cast no row would match.
        EXPECT_EQ(GlyphRow(10, row), static_cast<std::uint8_t>(~GlyphRow(9, row))) << row;
    }
}

}  // namespace
}  // namespace tack
