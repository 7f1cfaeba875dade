/* Times whole runs of several commands, interleaved: each round runs every
   command once, starting with a different one each round, so that a slow
   spell of the machine falls on all of them alike. Prints each command's
   median wall time in microseconds, one per line, in the order given.
   Usage: interleave ROUNDS [+FILE]... COMMAND... [-- [+FILE]... COMMAND...]...
   Each +FILE before a command is removed before each of its runs, untimed
   (an object and its record, for a first compile).
   Standard output and error of the commands go to /dev/null; a command that
   fails or cannot be started ends the run with status 1. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { MAX_COMMANDS = 8, WARM_UP = 5 };

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static double run_once(char** argv, posix_spawn_file_actions_t* quiet) {
    for (; argv[0] && argv[0][0] == '+'; argv++) unlink(argv[0] + 1);
    double start = now_us();
    pid_t pid;
    int status;
    if (posix_spawnp(&pid, argv[0], quiet, NULL, argv, environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "interleave: %s failed\n", argv[0]);
        exit(1);
    }
    return now_us() - start;
}

static int by_value(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 3 || atoi(argv[1]) < 1) {
        fprintf(stderr, "usage: interleave ROUNDS COMMAND... [-- COMMAND...]...\n");
        return 2;
    }
    int rounds = atoi(argv[1]);
    char** commands[MAX_COMMANDS];
    int count = 0;
    commands[count++] = argv + 2;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--") != 0) continue;
        argv[i] = NULL;
        if (count == MAX_COMMANDS || i + 1 == argc) {
            fprintf(stderr, "interleave: at most %d commands, none empty\n", MAX_COMMANDS);
            return 2;
        }
        commands[count++] = argv + i + 1;
    }

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    double* times = malloc(sizeof(double) * (size_t)count * (size_t)rounds);
    if (!times) return 1;
    for (int r = -WARM_UP; r < rounds; r++) {
        for (int k = 0; k < count; k++) {
            int c = (k + (r < 0 ? 0 : r)) % count;
            double t = run_once(commands[c], &quiet);
            if (r >= 0) times[c * rounds + r] = t;
        }
    }
    for (int c = 0; c < count; c++) {
        double* t = times + c * rounds;
        qsort(t, (size_t)rounds, sizeof *t, by_value);
        double median = rounds % 2 ? t[rounds / 2] : (t[rounds / 2 - 1] + t[rounds / 2]) / 2;
        printf("%.1f\n", median);
    }
    return 0;
}
