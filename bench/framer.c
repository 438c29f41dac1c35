/* The least a generator must do for a centred, framed bulletin, done the
 * plainest fast way: read the text in large blocks, find each line's end
 * with memchr, and for each line copy the whole framed line (prefix, 70
 * blanks, suffix) from a template and the kept part of the text over its
 * blanks; the output goes out in large blocks. The kept part: the first 70
 * characters, without the leading blanks and control characters and the
 * trailing blanks, centred. The floor for the generator's CPU in
 * bench/gen_bench.sh, which checks that its lines are the generator's body
 * lines byte for byte.
 *
 *   framer PREFIX SUFFIX < TEXT > BODY      (SUFFIX holds the line end)
 *
 * A line ends at CR, an LF right after it belongs to the line end. Nothing
 * else of the text rules is looked at (no Ctrl-Z, no lone LF): the
 * benchmark's text has neither. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kWidth = 70, kBlock = 1 << 16, kOutput = 1 << 16, kLongest = 255 };

static char input[kLongest + kBlock];
static char output[kOutput];

static int Stripped(char c) { return c == 8 || c == 10 || c == 12 || c == 13 || c == ' '; }

static void Flush(size_t used) {
    for (size_t done = 0; done < used;) {
        ssize_t count = write(1, output + done, used - done);
        if (count <= 0) _exit(1);
        done += (size_t)count;
    }
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const size_t prefixLength = strlen(argv[1]);
    const size_t suffixLength = strlen(argv[2]);
    const size_t lineLength = prefixLength + kWidth + suffixLength;
    if (lineLength > kOutput) return 2;
    char* framed = malloc(lineLength);
    if (framed == NULL) return 1;
    memcpy(framed, argv[1], prefixLength);
    memset(framed + prefixLength, ' ', kWidth);
    memcpy(framed + prefixLength + kWidth, argv[2], suffixLength);

    size_t used = 0;
    size_t held = 0; /* the start of an unfinished line, moved to the front */
    int afterCr = 0; /* the last block ended with a CR: an LF first belongs to it */
    for (;;) {
        ssize_t count = read(0, input + held, kBlock);
        if (count < 0) return 1;
        const char* at = input;
        const char* end = input + held + (size_t)count;
        if (afterCr && count > 0 && *at == '\n') ++at;
        afterCr = 0;
        for (;;) {
            const char* cr = memchr(at, '\r', (size_t)(end - at));
            if (cr == NULL) {
                if (count > 0 || at == end) break;
                cr = end; /* the last line, without a line end */
            }
            const char* first = at;
            const char* last = cr - first > kWidth ? first + kWidth : cr;
            while (first < last && Stripped(*first)) ++first;
            while (last > first && last[-1] == ' ') --last;
            const size_t kept = (size_t)(last - first);
            if (kOutput - used < lineLength) {
                Flush(used);
                used = 0;
            }
            char* line = output + used;
            memcpy(line, framed, lineLength);
            memcpy(line + prefixLength + (kWidth - kept) / 2, first, kept);
            used += lineLength;
            if (cr == end) break;
            at = cr + 1;
            if (at == end)
                afterCr = 1;
            else if (*at == '\n')
                ++at;
        }
        if (count == 0) break;
        /* Only the first 255 characters of a line are read. */
        held = (size_t)(end - at);
        if (held > kLongest) held = kLongest;
        memmove(input, at, held);
    }
    Flush(used);
    free(framed);
    return 0;
}
