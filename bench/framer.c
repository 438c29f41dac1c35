/* The least a generator must do for a centred, framed bulletin: read the
 * text, find each line's end, cut it to 70 characters, drop the leading
 * blanks and control characters and the trailing blanks, centre what is left
 * and write it between the frame's prefix and suffix. The floor for the
 * generator's CPU in bench/gen_bench.sh, which checks that its lines are the
 * generator's body lines byte for byte.
 *
 *   framer PREFIX SUFFIX < TEXT > BODY      (SUFFIX holds the line end) */
#include <string.h>
#include <unistd.h>

enum { kWidth = 70, kCapacity = 1 << 16, kLongest = 255 };

static char input[kCapacity + kLongest + 1];
static char output[kCapacity];
static size_t used;

static void Put(const char* bytes, size_t count) {
    if (used + count > sizeof output) {
        if (write(1, output, used) != (ssize_t)used) _exit(1);
        used = 0;
    }
    memcpy(output + used, bytes, count);
    used += count;
}

static void Line(const char* text, size_t length, const char* prefix, size_t prefixLength,
                 const char* suffix, size_t suffixLength) {
    char line[kWidth];
    if (length > kWidth) length = kWidth;
    while (length > 0 && (*text == 8 || *text == 10 || *text == 12 || *text == 13 || *text == ' ')) {
        ++text;
        --length;
    }
    while (length > 0 && text[length - 1] == ' ') --length;
    size_t left = (kWidth - length) / 2;
    memset(line, ' ', kWidth);
    memcpy(line + left, text, length);
    Put(prefix, prefixLength);
    Put(line, kWidth);
    Put(suffix, suffixLength);
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* prefix = argv[1];
    const char* suffix = argv[2];
    size_t prefixLength = strlen(prefix);
    size_t suffixLength = strlen(suffix);
    size_t held = 0;     /* bytes of an unfinished line kept at the start of input */
    int afterCr = 0;     /* the last read ended with a line's CR: an LF first belongs to it */
    for (;;) {
        ssize_t count = read(0, input + held, kCapacity);
        if (count < 0) return 1;
        size_t end = held + (size_t)count;
        size_t start = 0;
        if (afterCr && count > 0 && input[0] == '\n') start = 1;
        afterCr = 0;
        for (;;) {
            char* cr = memchr(input + start, '\r', end - start);
            if (cr == NULL) break;
            Line(input + start, (size_t)(cr - input) - start, prefix, prefixLength, suffix,
                 suffixLength);
            start = (size_t)(cr - input) + 1;
            if (start == end) afterCr = 1;
            if (start < end && input[start] == '\n') ++start;
        }
        if (count == 0) {
            if (start < end) Line(input + start, end - start, prefix, prefixLength, suffix, suffixLength);
            break;
        }
        /* An unfinished line moves to the front; only its first 255 count. */
        held = end - start;
        if (held > kLongest) held = kLongest;
        memmove(input, input + start, held);
    }
    if (used > 0 && write(1, output, used) != (ssize_t)used) return 1;
    return 0;
}
