/* A typist for a program on a pseudo-terminal: runs the command on an 80 x 25
 * pseudo-terminal of its own (its controlling terminal, TERM=xterm), copies
 * everything it shows to OUTPUT, types keys, and at the end prints the
 * command's user + system CPU seconds.
 *
 *   pty_pacer record KEYS OUTPUT PAGES COMMAND [ARGUMENT...]
 *       types a space each time the screen has been quiet for 2 ms after the
 *       program last wrote, and after KEYS of them a q; writes to PAGES one
 *       line for each key, "BYTES KEY": how much the program had shown when
 *       the key was typed, and the key.
 *   pty_pacer pace PAGES OUTPUT COMMAND [ARGUMENT...]
 *       types each key of PAGES as soon as the program has shown that many
 *       bytes: the moment its page is complete, with no wait for quiet. A
 *       program that stays quiet for a second short of a page still gets its
 *       key, and the number of such stalls goes to standard error.
 *
 * Recording once and pacing by the recorded bytes makes every run draw the
 * same pages and wake the program the same way, and the typist sleeps in
 * poll() while the program works, so it takes no CPU from it. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

enum { kQuietMs = 2, kStallMs = 1000, kEndMs = 5000 };

struct Key {
    long long bytes;
    char key;
};

static void Usage(void) {
    fprintf(stderr,
            "usage: pty_pacer record KEYS OUTPUT PAGES COMMAND [ARGUMENT...]\n"
            "       pty_pacer pace PAGES OUTPUT COMMAND [ARGUMENT...]\n");
    exit(2);
}

static struct Key* ReadPages(const char* name, int* count) {
    FILE* pages = fopen(name, "r");
    if (pages == NULL) {
        perror(name);
        exit(2);
    }
    struct Key* keys = NULL;
    int used = 0;
    int room = 0;
    long long bytes;
    int key;
    while (fscanf(pages, "%lld %d", &bytes, &key) == 2) {
        if (used == room) {
            room = room ? 2 * room : 512;
            keys = realloc(keys, (size_t)room * sizeof *keys);
            if (keys == NULL) exit(2);
        }
        keys[used].bytes = bytes;
        keys[used].key = (char)key;
        ++used;
    }
    fclose(pages);
    *count = used;
    return keys;
}

int main(int argc, char** argv) {
    if (argc < 5) Usage();
    const int recording = strcmp(argv[1], "record") == 0;
    if (!recording && strcmp(argv[1], "pace") != 0) Usage();
    if (recording && argc < 6) Usage();
    int keyCount = 0;
    struct Key* keys = NULL;
    FILE* pages = NULL;
    if (recording) {
        keyCount = atoi(argv[2]) + 1; /* the spaces and the q */
        pages = fopen(argv[4], "w");
        if (pages == NULL) {
            perror(argv[4]);
            return 2;
        }
    } else {
        keys = ReadPages(argv[2], &keyCount);
    }
    const char* outputName = argv[3];
    char** command = argv + (recording ? 5 : 4);
    const int output = open(outputName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) {
        perror(outputName);
        return 2;
    }
    struct winsize size = {25, 80, 0, 0};
    int master;
    const pid_t child = forkpty(&master, NULL, NULL, &size);
    if (child < 0) {
        perror("forkpty");
        return 2;
    }
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        execvp(command[0], command);
        perror(command[0]);
        _exit(127);
    }
    char bytes[65536];
    long long shown = 0;
    int typed = 0;
    int stalls = 0;
    int status = 0;
    int reaped = 0;
    for (;;) {
        /* Pacing by bytes: the key is due the moment its page is complete. */
        if (!recording && typed < keyCount && shown >= keys[typed].bytes) {
            if (write(master, &keys[typed].key, 1) != 1) break;
            ++typed;
            continue;
        }
        const int wait = typed == keyCount ? kEndMs : recording ? kQuietMs : kStallMs;
        struct pollfd screen = {master, POLLIN, 0};
        const int ready = poll(&screen, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
            const ssize_t count = read(master, bytes, sizeof bytes);
            if (count <= 0) break; /* the program has ended and closed the terminal */
            if (write(output, bytes, (size_t)count) != count) {
                perror(outputName);
                return 2;
            }
            shown += count;
            continue;
        }
        if (ready != 0 || shown == 0) continue;
        if (typed == keyCount) {
            if (recording && waitpid(child, &status, WNOHANG) == child) {
                reaped = 1;
                break;
            }
            fprintf(stderr, "pty_pacer: %s still running after its last key; stopped\n",
                    command[0]);
            kill(child, SIGTERM);
            break;
        }
        if (!recording) {
            ++stalls; /* short of its page for a second: the key goes anyway */
            if (write(master, &keys[typed].key, 1) != 1) break;
            ++typed;
        } else {
            const char key = typed + 1 < keyCount ? ' ' : 'q';
            fprintf(pages, "%lld %d\n", shown, key);
            if (write(master, &key, 1) != 1) break;
            ++typed;
        }
    }
    if (!reaped) waitpid(child, &status, 0);
    if (pages != NULL && fclose(pages) != 0) {
        perror(argv[4]);
        return 2;
    }
    if (stalls > 0) fprintf(stderr, "pty_pacer: %d keys typed after a stall\n", stalls);
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    printf("%.4f\n", (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                         (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    free(keys);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
