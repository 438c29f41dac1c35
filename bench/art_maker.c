/* Makes ANSI art of a given size for the import benchmark, on standard output.
 *
 *   art_maker BYTES long     rows of 80 columns one below the other, as a long
 *                            art scroll: colour runs, shade and block glyphs,
 *                            a cursor move now and then, CR LF line ends
 *   art_maker BYTES screen   the same 24 rows drawn over and over at the top
 *                            of the screen (ESC[H first), so the canvas stays
 *                            one screen however long the file
 *
 * The bytes are code page 437 and the same for the same arguments. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned long seed = 12345;

static unsigned next(unsigned count) {
    seed = seed * 1103515245ul + 12345ul;
    return (unsigned)((seed >> 16) % count);
}

/* One row of art into out; returns its length. */
static int row(char *out) {
    static const unsigned char glyphs[] = {176, 177, 178, 219, 220, 223,
                                           221, 222, 254, ' ', ' ', '.'};
    int length = 0;
    int column = 0;
    while (column < 79) {
        int run = 1 + (int)next(8);
        if (column + run > 79) run = 79 - column;
        if (next(10) == 0) {
            length += sprintf(out + length, "\033[%uC", 1 + next(3));
            column += 1;
            continue;
        }
        length += sprintf(out + length, "\033[%u;%u;%um", next(2), 30 + next(8), 40 + next(8));
        for (int i = 0; i < run; ++i) out[length++] = (char)glyphs[next(sizeof glyphs)];
        column += run;
    }
    length += sprintf(out + length, "\033[0m\r\n");
    return length;
}

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[2], "long") != 0 && strcmp(argv[2], "screen") != 0)) {
        fprintf(stderr, "usage: art_maker BYTES long|screen\n");
        return 2;
    }
    long total = atol(argv[1]);
    int screen = strcmp(argv[2], "screen") == 0;
    char buffer[4096];
    long written = 0;
    int rows = 0;
    while (written < total) {
        int length = 0;
        if (screen && rows % 24 == 0) length += sprintf(buffer, "\033[H");
        length += row(buffer + length);
        if (screen && rows % 24 == 23) length -= 2; /* the last row of the screen: no line end */
        fwrite(buffer, 1, (size_t)length, stdout);
        written += length;
        ++rows;
    }
    return 0;
}
