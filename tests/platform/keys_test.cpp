#include "platform/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <string_view>
#include <vector>

namespace tack {
namespace {

using namespace keys;

// The codes GetKey gives are the PC's. The decoder, the programs and these
// tests share one table of them, so here it is held against the numbers
// written out: Alt with the ends of each row of keys, and every other key.
TEST(PcKeys, TheScanCodesAreThePcs) {
    struct Pin {
        PcKey key;
        int scan;
    } pins[] = {
        {kShiftTab, 15},     {kF1, 59},           {kF2, 60},           {kF3, 61},
        {kF4, 62},           {kF5, 63},           {kF6, 64},           {kF7, 65},
        {kF8, 66},           {kF9, 67},           {kF10, 68},          {kHome, 71},
        {kUp, 72},           {kPageUp, 73},       {kLeft, 75},         {kRight, 77},
        {kEnd, 79},          {kDown, 80},         {kPageDown, 81},     {kInsert, 82},
        {kDelete, 83},       {*AltKey('q'), 16},  {*AltKey('p'), 25},  {*AltKey('a'), 30},
        {*AltKey('l'), 38},  {*AltKey('z'), 44},  {*AltKey('m'), 50},  {*AltKey('1'), 120},
        {*AltKey('0'), 129}, {*AltKey('-'), 130}, {*AltKey('='), 131},
    };
    for (const Pin& pin : pins) {
        SCOPED_TRACE(pin.scan);
        EXPECT_EQ(pin.key, ExtendedKey(pin.scan));
    }
    EXPECT_EQ(kBackspace, CharacterKey(8));
    EXPECT_EQ(kTab, CharacterKey(9));
    EXPECT_EQ(kEnter, CharacterKey(13));
    EXPECT_EQ(kEsc, CharacterKey(27));
    // Known are exactly these, and Alt with every key of the rows.
    for (int scan = 0; scan <= 255; ++scan) {
        SCOPED_TRACE(scan);
        bool pinned = std::any_of(std::begin(pins), std::end(pins),
                                  [scan](const Pin& pin) { return pin.scan == scan; });
        bool altRow = (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
                      (scan >= 44 && scan <= 50) || (scan >= 120 && scan <= 131);
        EXPECT_EQ(IsKnownScanCode(scan), pinned || altRow);
    }
    for (char key : std::string_view(" ;[~\t\x7f\xe9")) {
        SCOPED_TRACE(int{key});
        EXPECT_FALSE(AltKey(key));
    }
}

// GetKey's codes as keys: a 0 always takes the next code as its scan code.
TEST(PcKeys, CodesReadBackAsTheKeysTheyCameFrom) {
    const std::vector<PcKey> keys = {CharacterKey('a'), kF1, CharacterKey(255), kDelete,
                                     CharacterKey(1)};
    std::deque<int> codes;
    for (PcKey key : keys) AppendKeyCodes(codes, key);
    EXPECT_EQ(codes, (std::deque<int>{'a', 0, 59, 255, 0, 83, 1}));
    EXPECT_EQ(KeysOfCodes(codes), keys);
    const std::deque<int> broken[] = {{'a', 0}, {256}, {-1}, {0, 300}};
    for (const std::deque<int>& codes : broken) {
        SCOPED_TRACE(testing::PrintToString(codes));
        EXPECT_FALSE(KeysOfCodes(codes));
    }
}

}  // namespace
}  // namespace tack
