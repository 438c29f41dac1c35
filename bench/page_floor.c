/* The floor under a pager on a terminal: raw mode, and for each key one
 * write of a page of BYTES bytes (default 2,750, about what tackvue sends a
 * page of the benchmark's bulletin); q ends it. Nothing is read from a file
 * or interpreted, so its CPU is that of the waits and writes alone.
 *
 *   page_floor [BYTES] */
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    size_t size = argc > 1 ? (size_t)atol(argv[1]) : 2750;
    char* page = malloc(size);
    if (page == NULL) return 1;
    for (size_t at = 0; at < size; ++at) page[at] = (char)('a' + at % 26);
    struct termios modes;
    struct termios raw;
    const int terminal = tcgetattr(0, &modes) == 0;
    if (terminal) {
        raw = modes;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    int status = 0;
    if (write(1, page, size) != (ssize_t)size) status = 1;
    for (char keys[64]; status == 0;) {
        const ssize_t count = read(0, keys, sizeof keys);
        if (count <= 0 || memchr(keys, 'q', (size_t)count) != NULL) break;
        if (write(1, page, size) != (ssize_t)size) status = 1;
    }
    if (terminal) tcsetattr(0, TCSANOW, &modes);
    free(page);
    return status;
}
