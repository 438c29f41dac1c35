// The codes embedded in a screen file's lines: "@CLS@" clears the screen,
// "@PAUSE@" waits for a key, "@" + background + foreground + "@" sets the
// colours. A reader looks at each "@" with the three characters after it and
// takes the first rule that matches; anything else is an ordinary "@".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cp437.h"

namespace tack {

// The forms the generator writes.
inline constexpr std::string_view kClearCode = "@CLS@";
inline constexpr std::string_view kPauseCode = "@PAUSE@";
// In front of a line's own output: pause, then show the line on a cleared screen.
inline constexpr std::string_view kPageBreak = "@PAUSE@@CLS@";

inline constexpr char kFormFeed = 12;

enum class ScreenCodeKind {
    kClear,   // clear the screen, cursor to column 1, row 1
    kPause,   // the pause prompt
    kColour,  // replace the colour attribute
    kNone,    // the "@" is an ordinary character
};

struct ScreenCode {
    ScreenCodeKind kind = ScreenCodeKind::kNone;
    std::size_t length = 1;      // characters the code takes from the line
    std::uint8_t attribute = 0;  // kColour only
};

// The colour attribute of a colour code's two middle characters: background
// digit (low three bits; not a digit: 0) times 16, plus the foreground ("A" to
// "F": 10 to 15; else code - 48 modulo 256) modulo 16, plus 128 (blink) when
// that foreground value is above 15.
constexpr std::uint8_t ColourCodeAttribute(char background, char foreground) {
    const int backgroundValue =
        background >= '0' && background <= '9' ? (background - '0') & 0x07 : 0;
    const int foregroundValue = foreground >= 'A' && foreground <= 'F'
                                    ? foreground - 'A' + 10
                                    : (static_cast<unsigned char>(foreground) - 48) & 0xFF;
    const int blink = foregroundValue > 15 ? 0x80 : 0x00;
    return static_cast<std::uint8_t>(backgroundValue * 16 + (foregroundValue & 0x0F) + blink);
}

// The code at the start of text, which starts with "@". Never looks past the
// end of text: an "@" with fewer than three characters after it is ordinary,
// and a clear or pause code near the end takes only the characters still there.
// Inline: the viewer asks it at every "@" of a file.
constexpr ScreenCode RecogniseScreenCode(std::string_view text) {
    constexpr std::size_t kWindow = 4;
    if (text.size() < kWindow || text[0] != '@') return {};
    // The three letters after "@" compared in either case.
    auto lettersAre = [&](std::string_view upperLetters) {
        for (std::size_t i = 0; i < upperLetters.size(); ++i) {
            if (UpperAscii(text[i + 1]) != upperLetters[i]) return false;
        }
        return true;
    };
    if (lettersAre("CLS")) {
        return {ScreenCodeKind::kClear, std::min(kClearCode.size(), text.size()), 0};
    }
    if (lettersAre("PAU")) {
        return {ScreenCodeKind::kPause, std::min(kPauseCode.size(), text.size()), 0};
    }
    if (text[3] == '@') return {ScreenCodeKind::kColour, 4, ColourCodeAttribute(text[1], text[2])};
    return {};
}

}  // namespace tack
