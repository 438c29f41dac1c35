/*
 * Checks and parses key codes by the tables of keys.h. IsKnownScanCode looks a scan code up in
 * them, and KeysOfCodes turns a queue of codes back into keys, the reverse of AppendKeyCodes.
 */
#include "platform/keys.h"

namespace tack {

bool IsKnownScanCode(int scan) {
    constexpr int kNamed[] = {kScanShiftTab, kScanHome,   kScanUp,    kScanPageUp,
                              kScanLeft,     kScanRight,  kScanEnd,   kScanDown,
                              kScanPageDown, kScanInsert, kScanDelete};
    if (scan >= kScanF1 && scan <= kScanF10) return true;
    for (int named : kNamed) {
        if (scan == named) return true;
    }
    for (const AltRow& row : kAltRows) {
        if (scan >= row.firstScan && scan < row.firstScan + static_cast<int>(row.keys.size())) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<PcKey>> KeysOfCodes(const std::deque<int>& codes) {
    std::vector<PcKey> keys;
    for (std::size_t at = 0; at < codes.size(); ++at) {
        const int code = codes[at];
        if (code < 0 || code > 255) return std::nullopt;
        if (code != kKeyExtended) {
            keys.push_back(CharacterKey(code));
            continue;
        }
        // Steps onto the scan code, so the loop's own increment then passes the pair: 0, 72, 65
        // gives Up and then A.
        if (++at == codes.size() || codes[at] < 0 || codes[at] > 255) return std::nullopt;
        keys.push_back(ExtendedKey(codes[at]));
    }
    return keys;
}

}  // namespace tack
