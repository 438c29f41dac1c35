// One look through a buffer of text as it is read: where its CRs stand (one
// bit a byte), where its first Ctrl-Z stands, and whether an LF that no CR
// precedes comes before that. A reader then finds each line end in the bits
// instead of looking at the bytes again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tack {

// Bytes to a word of marks.
inline constexpr std::size_t kScanStretch = 64;

struct TextScan {
    std::size_t ctrlZ = 0;              // where the first Ctrl-Z stands (the size when none)
    bool loneLineFeed = false;          // an LF before it that no CR precedes
    std::size_t firstLoneLineFeed = 0;  // where the first such LF stands (the size when none)
};

enum class ScanWidth {
    kBest,      // the widest the processor has
    kPortable,  // sixteen bytes at a time where the processor has SSE2, otherwise one
    kWide,      // thirty-two at a time (AVX2); only where WideScanAvailable()
};

// Whether this processor can scan thirty-two bytes at a time.
bool WideScanAvailable();

// Bit n of lineEnds[w] is set where bytes[64 w + n] is a CR before the first
// Ctrl-Z; the words are written up to the one that holds the Ctrl-Z (all
// (size + 63) / 64 when there is none), the bits past the size or the Ctrl-Z
// clear. before is the byte in front of bytes (an LF first in them may belong
// to its CR); 0 when there is none.
TextScan ScanText(const char* bytes, std::size_t size, char before, std::uint64_t* lineEnds,
                  ScanWidth width = ScanWidth::kBest);

}  // namespace tack
