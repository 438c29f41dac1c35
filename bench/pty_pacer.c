/* A typist for a program on a pseudo-terminal: runs the command on an 80 x 25
 * pseudo-terminal of its own (the command's controlling terminal, TERM=xterm),
 * copies everything it shows to OUTPUT, and each time the screen has been
 * quiet for 2 ms after the program last wrote, types a space; after KEYS of
 * them a q. Then it prints the command's user + system CPU seconds.
 *
 *   pty_pacer KEYS OUTPUT COMMAND [ARGUMENT...]
 *
 * Pacing by quiet time makes sure every page is drawn before the next key,
 * and the typist itself sleeps in poll() meanwhile, so it takes no CPU from
 * the program it measures. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: pty_pacer KEYS OUTPUT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const int keys = atoi(argv[1]);
    const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) {
        perror(argv[2]);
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
        execvp(argv[3], argv + 3);
        perror(argv[3]);
        _exit(127);
    }
    char bytes[65536];
    int typed = 0;
    int shown = 0;
    int status = 0;
    int reaped = 0;
    for (;;) {
        struct pollfd screen = {master, POLLIN, 0};
        const int ready = poll(&screen, 1, 2);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
            const ssize_t count = read(master, bytes, sizeof bytes);
            if (count <= 0) break; /* the program has ended and closed the terminal */
            if (write(output, bytes, (size_t)count) != count) {
                perror(argv[2]);
                return 2;
            }
            shown = 1;
            continue;
        }
        if (ready == 0 && shown) {
            if (typed <= keys) {
                const char key = typed < keys ? ' ' : 'q';
                if (write(master, &key, 1) != 1) break;
                ++typed;
            } else if (waitpid(child, &status, WNOHANG) == child) {
                reaped = 1;
                break;
            }
        }
    }
    if (!reaped) waitpid(child, &status, 0);
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    printf("%.4f\n", (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                         (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
