// The PNG pages' compression: for each zlib level, strategy and row filter,
// the bytes and the CPU time of drawing every page of a screen file, so the
// export's choice can be read off a table.
//
//   build/bin/png_deflate_bench SCREENFILE [ROUNDS]   (built with -DTACK_BENCH=ON)
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "export/pages.h"
#include "export/pngform.h"

namespace {

// Processor time of the whole process, so time spent waiting is left out; a reading means
// something only as the difference from an earlier one.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_deflate_bench SCREENFILE [ROUNDS]\n");
        return 1;
    }
    // Text that is not a number gives 0 from atoi and is raised to 1, so at least one round is
    // timed and best gets a real value.
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    tack::TextReader reader;
    if (tack::OpenTextReader(reader, std::string_view(argv[1])) != 0) {
        std::fprintf(stderr, "png_deflate_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    tack::Pages pages;
    if (tack::TakePages(reader, tack::PageOptions{}, pages)) return 1;
    // Pairs the label printed in the table with the library's constant for it.
    struct Named {
        const char* name;
        int value;
    };
    const Named strategies[] = {{"default", Z_DEFAULT_STRATEGY},
                                {"filtered", Z_FILTERED},
                                {"huffman", Z_HUFFMAN_ONLY},
                                {"rle", Z_RLE}};
    const Named filters[] = {{"none", PNG_FILTER_NONE},
                             {"sub", PNG_FILTER_SUB},
                             {"up", PNG_FILTER_UP},
                             {"all", PNG_ALL_FILTERS}};
    std::printf("%zu pages, best of %d rounds\n", pages.size(), rounds);
    std::printf("level strategy filter    bytes/page   us/page\n");
    std::string png;
    std::string problem;
    for (const Named& filter : filters) {
        for (const Named& strategy : strategies) {
            for (int level = 1; level <= 9; ++level) {
                // Huffman-only coding searches for no matches, so the level has nothing to change.
                // Each filter thus gets 3 * 9 + 1 = 28 rows, 112 in all.
                if (strategy.value == Z_HUFFMAN_ONLY && level > 1) continue;  // the same
                tack::PngDeflate deflate{level, strategy.value, filter.value};
                double best = 1e9;
                std::size_t bytes = 0;
                for (int round = 0; round < rounds; ++round) {
                    // Starts again each round, so the size printed is that of one pass over the
                    // pages, not the sum of the rounds.
                    bytes = 0;
                    double start = CpuSeconds();
                    // The timed span covers the whole drawing call, not zlib alone: compare rows
                    // with each other rather than reading one as pure compression time.
                    for (const tack::ScreenCells& page : pages) {
                        if (!tack::DrawPagePng(page, 1, png, problem, deflate)) return 1;
                        bytes += png.size();
                    }
                    // The fastest round is the one least disturbed by other work on the machine.
                    best = std::min(best, CpuSeconds() - start);
                }
                // Bytes per page is a whole-number division, rounded down; a best of 0.05 s over
                // 20 pages prints as 2500.0 us.
                std::printf("%5d %-8s %-6s %12zu %9.1f\n", level, strategy.name, filter.name,
                            bytes / pages.size(), 1e6 * best / pages.size());
            }
        }
    }
    return 0;
}
