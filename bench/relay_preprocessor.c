/* The least a program standing as windres's preprocessor can do, the
   yardstick for the adapter's own cost: run the real preprocessor as
   windres would (x86_64-w64-mingw32-gcc -E -xc -DRC_INVOKED, then the
   arguments windres hands it), take all of its text, write it on, and pass
   its exit status on. */
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    char** args = malloc(sizeof(char*) * (size_t)(argc + 4));
    if (!args) return 1;
    int n = 0;
    args[n++] = "x86_64-w64-mingw32-gcc";
    args[n++] = "-E";
    args[n++] = "-xc";
    args[n++] = "-DRC_INVOKED";
    for (int i = 1; i < argc; i++) args[n++] = argv[i];
    args[n] = NULL;
    int ends[2];
    if (pipe(ends) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, NULL, args, environ) != 0) return 127;
    close(ends[1]);
    size_t size = 1 << 16, length = 0;
    char* text = malloc(size);
    ssize_t got;
    while (text && (got = read(ends[0], text + length, size - length)) > 0) {
        length += (size_t)got;
        if (length == size) text = realloc(text, size *= 2);
    }
    int status;
    if (!text || waitpid(pid, &status, 0) < 0) return 4;
    for (size_t at = 0; at < length;) {
        ssize_t put = write(STDOUT_FILENO, text + at, length - at);
        if (put <= 0) return 1;
        at += (size_t)put;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}
