// A key as the PC's keyboard gives it, and the one table of the PC's codes
// for the keys the programs and the key decoder know. GetKey hands a key on
// in the PC's two steps: its character code, or 0 and then its scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace tack {

// Character codes the programs test.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyExtended = 0;  // the scan code follows as the next key

// The scan codes of the extended keys.
inline constexpr int kScanShiftTab = 15;
inline constexpr int kScanF1 = 59;  // F1 to F10 count up from here
inline constexpr int kScanF2 = 60;
inline constexpr int kScanF10 = 68;
inline constexpr int kScanHome = 71;
inline constexpr int kScanUp = 72;
inline constexpr int kScanPageUp = 73;
inline constexpr int kScanLeft = 75;
inline constexpr int kScanRight = 77;
inline constexpr int kScanEnd = 79;
inline constexpr int kScanDown = 80;
inline constexpr int kScanPageDown = 81;
inline constexpr int kScanInsert = 82;
inline constexpr int kScanDelete = 83;

// Alt held with a letter, a digit, - or =: the scan code of the row's first
// key, counting up along the row (Alt+Q 16, Alt+W 17, ...).
struct AltRow {
    std::string_view keys;  // lower case
    int firstScan;
};
inline constexpr AltRow kAltRows[] = {
    {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890-=", 120}};

// One key: a character code 1 to 255, or an extended key (code 0) and its scan code.
struct PcKey {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;  // 0 for a character
    bool operator==(const PcKey&) const = default;
};

constexpr PcKey CharacterKey(int code) { return PcKey{static_cast<std::uint8_t>(code), 0}; }
constexpr PcKey ExtendedKey(int scan) {
    return PcKey{kKeyExtended, static_cast<std::uint8_t>(scan)};
}
constexpr bool IsExtended(PcKey key) { return key.code == kKeyExtended; }
// F1 to F10 by their number.
constexpr PcKey FunctionKey(int number) { return ExtendedKey(kScanF1 + number - 1); }

// The keys by name, for the decoder's tables and its tests.
namespace keys {
inline constexpr PcKey kBackspace = CharacterKey(kKeyBackspace);
inline constexpr PcKey kTab = CharacterKey(kKeyTab);
inline constexpr PcKey kEnter = CharacterKey(kKeyEnter);
inline constexpr PcKey kEsc = CharacterKey(kKeyEsc);
inline constexpr PcKey kShiftTab = ExtendedKey(kScanShiftTab);
inline constexpr PcKey kF1 = FunctionKey(1);
inline constexpr PcKey kF2 = FunctionKey(2);
inline constexpr PcKey kF3 = FunctionKey(3);
inline constexpr PcKey kF4 = FunctionKey(4);
inline constexpr PcKey kF5 = FunctionKey(5);
inline constexpr PcKey kF6 = FunctionKey(6);
inline constexpr PcKey kF7 = FunctionKey(7);
inline constexpr PcKey kF8 = FunctionKey(8);
inline constexpr PcKey kF9 = FunctionKey(9);
inline constexpr PcKey kF10 = FunctionKey(10);
inline constexpr PcKey kHome = ExtendedKey(kScanHome);
inline constexpr PcKey kUp = ExtendedKey(kScanUp);
inline constexpr PcKey kPageUp = ExtendedKey(kScanPageUp);
inline constexpr PcKey kLeft = ExtendedKey(kScanLeft);
inline constexpr PcKey kRight = ExtendedKey(kScanRight);
inline constexpr PcKey kEnd = ExtendedKey(kScanEnd);
inline constexpr PcKey kDown = ExtendedKey(kScanDown);
inline constexpr PcKey kPageDown = ExtendedKey(kScanPageDown);
inline constexpr PcKey kInsert = ExtendedKey(kScanInsert);
inline constexpr PcKey kDelete = ExtendedKey(kScanDelete);
}  // namespace keys

// Alt held with key, in either letter case: the PC's Alt code, or none where
// the PC has none.
constexpr std::optional<PcKey> AltKey(char key) {
    const char lower = LowerAscii(key);
    for (const AltRow& row : kAltRows) {
        std::size_t at = row.keys.find(lower);
        if (at != std::string_view::npos) return ExtendedKey(row.firstScan + static_cast<int>(at));
    }
    return std::nullopt;
}

// True for every scan code the key decoder gives: the extended keys above
// and the Alt codes.
bool IsKnownScanCode(int scan);

// Appends the codes GetKey gives for key: its character code, or 0 and its scan code.
inline void AppendKeyCodes(std::deque<int>& codes, PcKey key) {
    codes.push_back(key.code);
    if (IsExtended(key)) codes.push_back(key.scan);
}

// The keys that GetKey's codes stand for; none when the codes break that
// form (a code outside 0 to 255, or a 0 with no scan code after it).
std::optional<std::vector<PcKey>> KeysOfCodes(const std::deque<int>& codes);

}  // namespace tack
