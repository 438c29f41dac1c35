/* The least a generator must do to save a screen file without loss: read
 * the whole input, write as many bytes as the screen file has to a new file
 * beside the old one, flush it to the disk and rename it over the old one.
 * The floor for the generator's wall time in bench/gen_bench.sh.
 *
 *   save_floor INPUT BYTES TARGET
 *
 * The bytes written are the input's, over and over; what they are does not
 * change what the disk has to do. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 1 << 16 };

static char block[kBlock];

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: save_floor INPUT BYTES TARGET\n");
        return 2;
    }
    const int input = open(argv[1], O_RDONLY);
    if (input < 0) {
        perror(argv[1]);
        return 1;
    }
    ssize_t count;
    size_t filled = 0;
    while ((count = read(input, block, kBlock)) > 0) {
        if ((size_t)count > filled) filled = (size_t)count;
    }
    if (count < 0) {
        perror(argv[1]);
        return 1;
    }
    close(input);
    if (filled < kBlock) memset(block + filled, ' ', kBlock - filled);

    char temp[4096];
    snprintf(temp, sizeof temp, "%s.floor~%d", argv[3], (int)getpid());
    const int output = open(temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (output < 0) {
        perror(temp);
        return 1;
    }
    for (long long left = atoll(argv[2]); left > 0;) {
        const size_t part = left < kBlock ? (size_t)left : kBlock;
        if (write(output, block, part) != (ssize_t)part) {
            perror(temp);
            unlink(temp);
            return 1;
        }
        left -= (long long)part;
    }
    if (fsync(output) != 0 || close(output) != 0 || rename(temp, argv[3]) != 0) {
        perror(temp);
        unlink(temp);
        return 1;
    }
    return 0;
}
