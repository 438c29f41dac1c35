/* The floor under a pager on a terminal: it shows what a pager recorded,
 * page by page, and does nothing else. RECORDING holds every byte the pager
 * sent to the terminal and PAGES (as bench/pty_pacer.c records it) how many
 * it had sent when each key came. The floor puts the terminal in raw mode,
 * writes the bytes up to the first key, and for each key it reads (one byte)
 * writes the bytes up to the next; once all are written it restores the
 * terminal and ends. Nothing is read from a file or interpreted on the way,
 * so its CPU is that of the waits and the writes of the same bytes alone.
 *
 *   page_floor RECORDING PAGES */
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static int WriteAll(const char* bytes, long long size) {
    while (size > 0) {
        const ssize_t count = write(1, bytes, (size_t)size);
        if (count <= 0) return 1;
        bytes += count;
        size -= count;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: page_floor RECORDING PAGES\n");
        return 2;
    }
    /* The recording and the page ends are read before the terminal is touched. */
    FILE* recording = fopen(argv[1], "rb");
    FILE* pages = fopen(argv[2], "r");
    if (recording == NULL || pages == NULL) {
        perror(recording == NULL ? argv[1] : argv[2]);
        return 2;
    }
    fseek(recording, 0, SEEK_END);
    const long long total = ftell(recording);
    rewind(recording);
    char* bytes = malloc(total > 0 ? (size_t)total : 1);
    if (bytes == NULL || fread(bytes, 1, (size_t)total, recording) != (size_t)total) return 2;
    fclose(recording);
    long long* ends = NULL;
    int count = 0;
    int room = 0;
    for (long long end; fscanf(pages, "%lld %*d", &end) == 1;) {
        if (count == room) {
            room = room ? 2 * room : 512;
            ends = realloc(ends, (size_t)room * sizeof *ends);
            if (ends == NULL) return 2;
        }
        ends[count++] = end < total ? end : total;
    }
    fclose(pages);

    struct termios modes;
    struct termios raw;
    const int terminal = tcgetattr(0, &modes) == 0;
    if (terminal) {
        raw = modes;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    int status = 0;
    long long sent = 0;
    for (int page = 0; status == 0 && sent < total; ++page) {
        if (page > 0) {
            char key;
            if (read(0, &key, 1) != 1) break;
        }
        const long long end = page < count ? ends[page] : total;
        if (end > sent) status = WriteAll(bytes + sent, end - sent);
        if (end > sent) sent = end;
    }
    if (terminal) tcsetattr(0, TCSANOW, &modes);
    free(bytes);
    free(ends);
    return status;
}
