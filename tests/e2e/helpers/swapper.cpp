// A racer for the security cases, run as another user: it swaps two names of
// a folder back and forth as fast as it can (one atomic exchange each time),
// so that whatever a program finds under one of them changes between any two
// of its steps. Usage: swapper FOLDER NAME OTHER STOPFILE. It says "ready"
// once it swaps, stops when STOPFILE exists (or after a minute at the most)
// and prints how many exchanges it made.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    int folder = open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 3;
    const char* name = argv[2];
    const char* other = argv[3];
    const std::string stop = argv[4];
    if (renameat2(folder, name, folder, other, RENAME_EXCHANGE) != 0) return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    long exchanges = 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        for (int burst = 0; burst < 256; ++burst) {
            if (renameat2(folder, name, folder, other, RENAME_EXCHANGE) == 0) ++exchanges;
        }
        if (access(stop.c_str(), F_OK) == 0 || std::chrono::steady_clock::now() > deadline) break;
    }
    std::printf("%ld\n", exchanges);
    return 0;
}
