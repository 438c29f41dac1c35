#include "platform/textscan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tack {
namespace {

// What a look at one byte after another finds.
struct Expected {
    TextScan scan;
    std::vector<std::uint64_t> lineEnds;
};

Expected LookAtEachByte(const std::string& bytes, char before) {
    Expected expected;
    const std::size_t ctrlZ = std::min(bytes.find('\x1a'), bytes.size());
    expected.scan.ctrlZ = ctrlZ;
    expected.scan.firstLoneLineFeed = bytes.size();
    const std::size_t words = ctrlZ < bytes.size()
                                  ? ctrlZ / kScanStretch + 1
                                  : (bytes.size() + kScanStretch - 1) / kScanStretch;
    expected.lineEnds.assign(words, 0);
    for (std::size_t at = 0; at < ctrlZ; ++at) {
        if (bytes[at] == '\r')
            expected.lineEnds[at / kScanStretch] |= std::uint64_t{1} << at % kScanStretch;
        const char previous = at == 0 ? before : bytes[at - 1];
        if (bytes[at] == '\n' && previous != '\r' && !expected.scan.loneLineFeed) {
            expected.scan.loneLineFeed = true;
            expected.scan.firstLoneLineFeed = at;
        }
    }
    return expected;
}

std::vector<ScanWidth> Widths() {
    std::vector<ScanWidth> widths = {ScanWidth::kPortable, ScanWidth::kBest};
    if (WideScanAvailable()) widths.push_back(ScanWidth::kWide);
    return widths;
}

void ExpectScanOfEachWidth(const std::string& bytes, char before) {
    const Expected expected = LookAtEachByte(bytes, before);
    for (ScanWidth width : Widths()) {
        SCOPED_TRACE("width " + std::to_string(static_cast<int>(width)));
        // Marks the scan does not write stay as they were: a pattern shows them.
        std::vector<std::uint64_t> lineEnds(bytes.size() / kScanStretch + 2, 0xA5A5A5A5A5A5A5A5);
        const TextScan scan = ScanText(bytes.data(), bytes.size(), before, lineEnds.data(), width);
        EXPECT_EQ(scan.ctrlZ, expected.scan.ctrlZ);
        EXPECT_EQ(scan.loneLineFeed, expected.scan.loneLineFeed);
        EXPECT_EQ(scan.firstLoneLineFeed, expected.scan.firstLoneLineFeed);
        lineEnds.resize(expected.lineEnds.size());
        EXPECT_EQ(lineEnds, expected.lineEnds);
    }
}

// Each place where a stretch of 64 bytes meets the next, and the short last
// stretch, seen by every width of scan.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The wide scan is taken exactly where the compiler's own test of the
// processor finds AVX2 usable.
TEST(TextScan, TheWideScanIsThereWhereTheProcessorHasAvx2) {
    __builtin_cpu_init();
    EXPECT_EQ(WideScanAvailable(), __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(TextScan, FindsCarriageReturnsCtrlZAndLoneLineFeedsAtStretchEdges) {
    struct Case {
        std::string bytes;
        char before;
    };
    const auto at = [](std::size_t place, const std::string& marks, std::size_t size = 200) {
        std::string bytes(size, 'x');
        bytes.replace(place, marks.size(), marks);
        return bytes;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"\r", 0},
        {"\n", 0},     // a lone LF first, nothing in front
        {"\n", '\r'},  // the LF of a CR at the end of the previous buffer
        {"\n", '\n'},
        {at(63, "\r\n"), 0},  // CR and LF in two stretches
        {at(63, "x\n"), 0},   // a lone LF first in a stretch
        {at(62, "\r\r\n\n"), 0},
        {at(127, "\r\n", 128), 0},
        {at(0, "\x1a"), 0},
        {at(63, "\x1a\r\n"), 0},
        {at(64, "\x1a\r\n"), 0},      // the Ctrl-Z first in a stretch
        {at(100, "\x1a\n", 130), 0},  // an LF after the Ctrl-Z does not count
        {at(10, "\r\x1a\r\r\r"), 0},
        {at(65, "\r\n\r\n\r\n", 129), 0},  // in the short last stretch
        {at(128, "a\n", 130), 0},
        {std::string(64, '\r'), 0},
        {std::string(64, '\n'), '\r'},
        {std::string(191, '\r') + "\n", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.bytes) + " after " +
                     std::to_string(test.before));
        ExpectScanOfEachWidth(test.bytes, test.before);
    }
}

// Texts of lines ended by CR LF or CR, of every length up to five stretches;
// some with a lone LF or a Ctrl-Z somewhere.
TEST(TextScan, AgreesWithALookAtEachByteOnMixedTexts) {
    std::mt19937 random(26);
    for (int text = 0; text < 4000; ++text) {
        std::string bytes;
        const std::size_t size = random() % (5 * kScanStretch + 1);
        while (bytes.size() < size) {
            const unsigned pick = random() % 10;
            bytes += pick < 7 ? "a" : pick < 9 ? "\r\n" : "\r";
        }
        bytes.resize(size);
        if (size > 0 && text % 3 == 0) bytes[random() % size] = '\n';
        if (size > 0 && text % 4 == 0) bytes[random() % size] = '\x1a';
        const char before = "\r\na"[random() % 3];
        SCOPED_TRACE(::testing::PrintToString(bytes) + " after " + std::to_string(before));
        ExpectScanOfEachWidth(bytes, before);
    }
}

}  // namespace
}  // namespace tack
