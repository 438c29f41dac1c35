// The colour order of the SGR codes against the PC's, written out here
// independently of the programs (whose one owner of it is SgrColour), so that
// a test reading colours back does not take the rule it checks from the code
// under test. SGR counts red 1 and blue 4, the PC blue 1 and red 4; the
// other colours stand at the same number in both. For the tests and the fuzz
// targets.
#pragma once

namespace tack {

// The PC colour (0-7) of an SGR colour number 0-7 (the last digit of 30-37,
// 40-47 or 90-97).
constexpr int PcColourOfSgr(int sgrColour) {
    constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPcColour[sgrColour & 7];
}

// The SGR colour number (0-7) of a PC colour 0-7: the same exchange of red
// and blue the other way.
constexpr int SgrColourOfPc(int pcColour) { return PcColourOfSgr(pcColour); }

}  // namespace tack
