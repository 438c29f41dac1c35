/* Runs a command and prints its wall time and its CPU time (user + system,
 * the command and its children) in seconds, to the microsecond:
 *
 *   timed INPUT OUTPUT COMMAND [ARGUMENT...]
 *
 * The command's standard input comes from INPUT and its standard output goes
 * to OUTPUT ("-" leaves either as it is); the two figures go to this
 * program's standard output. The exit code is the command's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Seconds(struct timeval time) { return (double)time.tv_sec + time.tv_usec / 1e6; }

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: timed INPUT OUTPUT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    struct timespec started, ended;
    clock_gettime(CLOCK_MONOTONIC, &started);
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        if (strcmp(argv[1], "-") != 0) {
            const int input = open(argv[1], O_RDONLY);
            if (input < 0 || dup2(input, 0) < 0) _exit(126);
            close(input);
        }
        if (strcmp(argv[2], "-") != 0) {
            const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output < 0 || dup2(output, 1) < 0) _exit(126);
            close(output);
        }
        execvp(argv[3], argv + 3);
        perror(argv[3]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &ended);
    printf("%.6f %.6f\n",
           (double)(ended.tv_sec - started.tv_sec) + (ended.tv_nsec - started.tv_nsec) / 1e9,
           Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
