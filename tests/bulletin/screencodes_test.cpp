#include "bulletin/screencodes.h"

#include <gtest/gtest.h>

#include <string>

namespace tack {
namespace {

struct CodeCase {
    std::string text;  // from the "@" to the end of the line
    ScreenCodeKind kind;
    std::size_t length;
    int attribute;  // kColour only
};

TEST(RecogniseScreenCode, TakesTheFirstRuleThatMatchesTheWindow) {
    const CodeCase cases[] = {
        {"@CLS@", ScreenCodeKind::kClear, 5, 0},
        {"@cls@", ScreenCodeKind::kClear, 5, 0},
        {"@Clsx", ScreenCodeKind::kClear, 5, 0},
        {"@CLS!", ScreenCodeKind::kClear, 5, 0},
        {"@cLs@more", ScreenCodeKind::kClear, 5, 0},
        {"@PAUSE@", ScreenCodeKind::kPause, 7, 0},
        {"@pause@", ScreenCodeKind::kPause, 7, 0},
        {"@PAU123", ScreenCodeKind::kPause, 7, 0},
        {"@PAUSE@@CLS@", ScreenCodeKind::kPause, 7, 0},
        // Rule 3 only when the fourth character is "@".
        {"@CL@", ScreenCodeKind::kColour, 4, 0x80 | 12},
        {"@AB@", ScreenCodeKind::kColour, 4, 11},
        {"@12@", ScreenCodeKind::kColour, 4, 0x12},
        {"@00@", ScreenCodeKind::kColour, 4, 0x00},
        {"@1E@text", ScreenCodeKind::kColour, 4, 0x1E},
        {"@1a@", ScreenCodeKind::kColour, 4, 0x80 | 0x11},
        {"@@@@", ScreenCodeKind::kColour, 4, 0x80 | 0x00},
        // Clear and pause letters win over a colour code's closing "@".
        {"@PA@", ScreenCodeKind::kColour, 4, 10},
        {"@CLSS", ScreenCodeKind::kClear, 5, 0},
        // None of the codes: the "@" alone is an ordinary character.
        {"@ABCD", ScreenCodeKind::kNone, 1, 0},
        {"@CLA@", ScreenCodeKind::kNone, 1, 0},
        {"@PAX@", ScreenCodeKind::kNone, 1, 0},
        {"@ C L S", ScreenCodeKind::kNone, 1, 0},
        {"@xyz", ScreenCodeKind::kNone, 1, 0},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        ScreenCode code = RecogniseScreenCode(c.text);
        EXPECT_EQ(code.kind, c.kind);
        EXPECT_EQ(code.length, c.length);
        if (c.kind == ScreenCodeKind::kColour) {
            EXPECT_EQ(code.attribute, c.attribute);
        }
    }
}

TEST(RecogniseScreenCode, NeverLooksPastTheEndOfTheLine) {
    // The view of each case ends where the line ends; what lies behind it in
    // memory must not count.
    const std::string memory = "@CLS@PAUSE@@1E@";
    const CodeCase cases[] = {
        {"@", ScreenCodeKind::kNone, 1, 0},
        {"@C", ScreenCodeKind::kNone, 1, 0},
        {"@CL", ScreenCodeKind::kNone, 1, 0},
        {"@1E", ScreenCodeKind::kNone, 1, 0},
        // A full window at the end: clear and pause take what is left.
        {"@CLS", ScreenCodeKind::kClear, 4, 0},
        {"@PAU", ScreenCodeKind::kPause, 4, 0},
        {"@PAUS", ScreenCodeKind::kPause, 5, 0},
        {"@PAUSE", ScreenCodeKind::kPause, 6, 0},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string buffer = c.text + memory;
        ScreenCode code = RecogniseScreenCode(std::string_view(buffer).substr(0, c.text.size()));
        EXPECT_EQ(code.kind, c.kind);
        EXPECT_EQ(code.length, c.length);
    }
}

TEST(ColourCodeAttribute, ReadsBackgroundDigitAndForegroundValue) {
    struct AttributeCase {
        char background;
        char foreground;
        int attribute;
    };
    const AttributeCase cases[] = {
        {'1', 'E', 0x1E},                                 // yellow on blue
        {'1', '2', 0x12},                                 // green on blue
        {'0', '0', 0x00},                                 // black on black
        {'7', 'F', 0x7F},         {'8', '9', 0x09},       // only the low three bits of the digit
        {'9', '0', 0x10},         {'A', 'B', 0x0B},       // a background that is no digit is black
        {'%', '1', 0x01},         {'C', 'L', 0x80 | 12},  // 76 - 48 = 28: blinking light red
        {'0', 'a', 0x80 | 1},      // lower case is no hex digit: 49, blinking blue
        {'0', 'f', 0x80 | 6},      // 54
        {'0', 'G', 0x80 | 7},      // 23
        {'0', '?', 15},            // 63 - 48 = 15: white, not blinking
        {'0', '@', 0x80 | 0},      // 16
        {'0', ' ', 0x80 | 0},      // 32 - 48 = -16, modulo 256 is 240
        {'3', '/', 0x80 | 0x3F},   // 47 - 48 = 255
        {'0', '\xFF', 0x80 | 15},  // 255 - 48 = 207
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE((std::string{'@', c.background, c.foreground, '@'}));
        EXPECT_EQ(ColourCodeAttribute(c.background, c.foreground), c.attribute);
    }
}

}  // namespace
}  // namespace tack
