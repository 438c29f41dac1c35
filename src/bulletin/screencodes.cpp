/*
 * Classifies the characters at an "@" as a clear code, a pause code, a colour code or plain text,
 * and says how many characters the match takes. The two letter tests come before the colour test,
 * which passes its two middle characters to ColourCodeAttribute for the attribute byte.
 */
#include "bulletin/screencodes.h"

#include "platform/cp437.h"

#include <algorithm>

namespace tack {

namespace {

constexpr std::size_t kWindow = 4;
constexpr std::size_t kClearLength = 5;
constexpr std::size_t kPauseLength = 7;
constexpr std::size_t kColourLength = 4;

// Letters compared in either case; the window holds only the letters after "@".
bool LettersMatch(std::string_view window, std::string_view upperLetters) {
    for (std::size_t i = 0; i < upperLetters.size(); ++i) {
        if (UpperAscii(window[i]) != upperLetters[i]) return false;
    }
    return true;
}

}  // namespace

ScreenCode RecogniseScreenCode(std::string_view text) {
    if (text.size() < kWindow || text[0] != '@') return {};
    std::string_view letters = text.substr(1, kWindow - 1);
    if (LettersMatch(letters, "CLS")) {
        // Three letters decide the match, so the closing "@" is taken unchecked; for the text
        // "@CLS" the length is 4 instead of 5.
        return {ScreenCodeKind::kClear, std::min(kClearLength, text.size()), 0};
    }
    if (LettersMatch(letters, "PAU")) {
        return {ScreenCodeKind::kPause, std::min(kPauseLength, text.size()), 0};
    }
    if (text[3] == '@') {
        return {ScreenCodeKind::kColour, kColourLength, ColourCodeAttribute(text[1], text[2])};
    }
    return {};
}

std::uint8_t ColourCodeAttribute(char background, char foreground) {
    int backgroundValue = background >= '0' && background <= '9' ? (background - '0') & 0x07 : 0;
    int foregroundValue = foreground >= 'A' && foreground <= 'F'
                              ? foreground - 'A' + 10
                              : (static_cast<unsigned char>(foreground) - 48) & 0xFF;
    int blink = foregroundValue > 15 ? 0x80 : 0x00;
    // "1" and "E" give 1 * 16 + 14 = 30. "1" and "G" give 71 - 48 = 23, so 16 + 7 + 128 = 151.
    return static_cast<std::uint8_t>(backgroundValue * 16 + (foregroundValue & 0x0F) + blink);
}

}  // namespace tack
