// The key decoder on any byte stream, half sequences and long runs of Esc
// included: it yields only key codes 0 to 255, an extended key always comes
// with a known scan code in the same call, the bytes decode the same however
// they are split into reads, and after the short wait nothing stays pending.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "shared/keydecoder.h"

namespace {

using namespace tack;

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Shift+Tab, F1 to F10, Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
// and the Alt codes: Alt+Q..P, Alt+A..L, Alt+Z..M, Alt+1..0, Alt+- and Alt+=.
const std::set<int> kScanCodes = [] {
    std::set<int> codes = {15, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
                           71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
    for (auto [first, last] : {std::pair{16, 25}, {30, 38}, {44, 50}, {120, 131}}) {
        for (int code = first; code <= last; ++code) codes.insert(code);
    }
    return codes;
}();

// The keys one call added: codes 0 to 255, each 0 followed by a scan code.
void CheckKeys(const std::deque<int>& keys, std::size_t from) {
    for (std::size_t i = from; i < keys.size(); ++i) {
        if (keys[i] < 0 || keys[i] > 255) Fail("key code outside 0 to 255");
        if (keys[i] != 0) continue;
        if (i + 1 >= keys.size()) Fail("extended key without its scan code");
        if (kScanCodes.count(keys[i + 1]) == 0) Fail("unknown scan code");
        ++i;
    }
}

void Decode(KeyDecoder& decoder, std::string_view bytes, std::deque<int>& keys) {
    std::size_t before = keys.size();
    DecodeKeys(decoder, bytes, keys);
    CheckKeys(keys, before);
    // What stays pending is the start of one sequence, never the input piled up.
    if (decoder.pending.size() > 64) Fail("pending bytes pile up");
    if (!decoder.pending.empty() && !HasPendingBytes(decoder)) Fail("pending bytes not reported");
}

void Finish(KeyDecoder& decoder, std::deque<int>& keys) {
    std::size_t before = keys.size();
    FinishPendingKeys(decoder, keys);
    CheckKeys(keys, before);
    if (HasPendingBytes(decoder) || !decoder.pending.empty()) Fail("bytes left after the wait");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint32_t split = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    KeyDecoder whole;
    std::deque<int> wholeKeys;
    Decode(whole, bytes, wholeKeys);
    Finish(whole, wholeKeys);

    // The same bytes in reads of 1 to 16 bytes, as a slow terminal sends them.
    KeyDecoder pieces;
    std::deque<int> pieceKeys;
    for (std::size_t at = 0; at < bytes.size();) {
        split = split * 1103515245u + 12345u;
        std::size_t length = std::min<std::size_t>(1 + (split >> 16) % 16, bytes.size() - at);
        Decode(pieces, bytes.substr(at, length), pieceKeys);
        at += length;
    }
    Finish(pieces, pieceKeys);
    if (pieceKeys != wholeKeys) Fail("keys depend on how the bytes were split");

    // The wait running out between every two reads: only the properties hold.
    KeyDecoder waits;
    std::deque<int> waitKeys;
    for (std::size_t at = 0; at < bytes.size();) {
        split = split * 1103515245u + 12345u;
        std::size_t length = std::min<std::size_t>(1 + (split >> 16) % 8, bytes.size() - at);
        Decode(waits, bytes.substr(at, length), waitKeys);
        Finish(waits, waitKeys);
        at += length;
    }
    return 0;
}
