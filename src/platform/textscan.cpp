#include "platform/textscan.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

// The thirty-two-byte scan is built where the compiler can build a function
// for AVX2 beside the rest and the processor is asked at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TACK_WIDE_SCAN 1
#endif

namespace tack {
namespace {

constexpr char kCtrlZ = 26;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

// The scan so far, one stretch of 64 bytes after another.
struct Scanning {
    std::uint64_t* lineEnds;
    std::uint64_t crInFront;  // 1 when the byte in front of the stretch is a CR
    TextScan found;
};

// Takes one stretch's bits (one a byte: CR, LF, Ctrl-Z). An LF right after a
// CR belongs to that line end; every other one is a character of its line.
// False once a Ctrl-Z has ended the text, so that nothing after it counts.
[[gnu::always_inline]] inline bool TakeStretch(Scanning& scanning, std::size_t stretch,
                                               std::uint64_t carriageReturns,
                                               std::uint64_t lineFeeds, std::uint64_t ctrlZs) {
    if (ctrlZs != 0) {
        const int place = std::countr_zero(ctrlZs);
        const std::uint64_t ahead = (std::uint64_t{1} << place) - 1;
        carriageReturns &= ahead;
        lineFeeds &= ahead;
        scanning.found.ctrlZ = stretch * kScanStretch + static_cast<std::size_t>(place);
    }
    scanning.lineEnds[stretch] = carriageReturns;
    const std::uint64_t lone = lineFeeds & ~(carriageReturns << 1 | scanning.crInFront);
    if (lone != 0 && !scanning.found.loneLineFeed) {
        scanning.found.loneLineFeed = true;
        scanning.found.firstLoneLineFeed =
            stretch * kScanStretch + static_cast<std::size_t>(std::countr_zero(lone));
    }
    scanning.crInFront = carriageReturns >> (kScanStretch - 1);
    return ctrlZs == 0;
}

// The bits of the bytes equal to wanted, for up to 64 bytes, one at a time.
std::uint64_t BitsOf(const char* bytes, std::size_t size, char wanted) {
    std::uint64_t bits = 0;
    for (std::size_t at = 0; at < size; ++at) {
        bits |= static_cast<std::uint64_t>(bytes[at] == wanted) << at;
    }
    return bits;
}

// The whole stretches; false once a Ctrl-Z has been found.
bool ScanStretches(Scanning& scanning, const char* bytes, std::size_t stretches) {
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        const char* at = bytes + stretch * kScanStretch;
        std::uint64_t found[3] = {0, 0, 0};  // CR, LF, Ctrl-Z
#if defined(__SSE2__)
        const __m128i wanted[3] = {_mm_set1_epi8(kCarriageReturn), _mm_set1_epi8(kLineFeed),
                                   _mm_set1_epi8(kCtrlZ)};
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i sixteen =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
            for (unsigned kind = 0; kind < 3; ++kind) {
                const unsigned bits =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, wanted[kind])));
                found[kind] |= static_cast<std::uint64_t>(bits) << (16 * part);
            }
        }
#else
        const char wanted[3] = {kCarriageReturn, kLineFeed, kCtrlZ};
        for (unsigned kind = 0; kind < 3; ++kind)
            found[kind] = BitsOf(at, kScanStretch, wanted[kind]);
#endif
        if (!TakeStretch(scanning, stretch, found[0], found[1], found[2])) return false;
    }
    return true;
}

#if TACK_WIDE_SCAN
// The same, thirty-two bytes at a time.
[[gnu::target("avx2")]] bool ScanStretchesWide(Scanning& scanning, const char* bytes,
                                               std::size_t stretches) {
    const __m256i wanted[3] = {_mm256_set1_epi8(kCarriageReturn), _mm256_set1_epi8(kLineFeed),
                               _mm256_set1_epi8(kCtrlZ)};
    for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
        const char* at = bytes + stretch * kScanStretch;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        std::uint64_t found[3];
        for (unsigned kind = 0; kind < 3; ++kind) {
            const unsigned lowBits =
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted[kind])));
            const unsigned highBits =
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted[kind])));
            found[kind] = lowBits | static_cast<std::uint64_t>(highBits) << 32;
        }
        if (!TakeStretch(scanning, stretch, found[0], found[1], found[2])) return false;
    }
    return true;
}
#endif

}  // namespace

#if TACK_WIDE_SCAN
namespace {

// AVX2, and the system saving its registers (the XMM and YMM state on), asked
// of the processor in the few questions they take: the compiler's own test
// asks a dozen at every start, each a costly exit on a virtual machine.
[[gnu::target("xsave")]] bool Avx2Usable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    if ((_xgetbv(0) & 0x6) != 0x6) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
}

}  // namespace
#endif

bool WideScanAvailable() {
#if TACK_WIDE_SCAN
    static const bool available = Avx2Usable();
    return available;
#else
    return false;
#endif
}

TextScan ScanText(const char* bytes, std::size_t size, char before, std::uint64_t* lineEnds,
                  ScanWidth width) {
    Scanning scanning{lineEnds, before == kCarriageReturn ? 1u : 0u, {size, false, size}};
    const std::size_t whole = size / kScanStretch;
    bool open = true;
#if TACK_WIDE_SCAN
    if (width == ScanWidth::kWide || (width == ScanWidth::kBest && WideScanAvailable())) {
        open = ScanStretchesWide(scanning, bytes, whole);
    } else {
        open = ScanStretches(scanning, bytes, whole);
    }
#else
    (void)width;
    open = ScanStretches(scanning, bytes, whole);
#endif
    const std::size_t rest = size - whole * kScanStretch;
    if (open && rest > 0) {
        const char* last = bytes + whole * kScanStretch;
        TakeStretch(scanning, whole, BitsOf(last, rest, kCarriageReturn),
                    BitsOf(last, rest, kLineFeed), BitsOf(last, rest, kCtrlZ));
    }
    return scanning.found;
}

}  // namespace tack
