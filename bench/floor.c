/* The floor of any adapter that records exactly what windres's compile
   read: two minimal processes in the adapter's places, and nothing else.
   As the front (any arguments), it starts windres ($WINDRES, else
   x86_64-w64-mingw32-windres) with itself as the preprocessor, as the
   adapter does, and the arguments it was given, and waits. As the stand-in
   preprocessor (first argument --floor-preprocessor) it starts the real
   one as windres would (x86_64-w64-mingw32-gcc -E -xc -DRC_INVOKED, then
   what windres hands it), its standard output windres's own, and waits.
   Each passes its child's exit status on. Built static, as the adapter is.
   Such an adapter cannot do less: the preprocessor's place needs a process
   to see the compile's headers, and another must put the object and its
   record in place after windres ends. */
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static int run(char** args) {
    pid_t pid;
    int status;
    if (posix_spawnp(&pid, args[0], NULL, NULL, args, environ) != 0) return 127;
    if (waitpid(pid, &status, 0) < 0) return 4;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

int main(int argc, char** argv) {
    char** args = malloc(sizeof(char*) * (size_t)(argc + 4));
    if (!args) return 1;
    int n = 0;
    if (argc > 1 && strcmp(argv[1], "--floor-preprocessor") == 0) {
        args[n++] = "x86_64-w64-mingw32-gcc";
        args[n++] = "-E";
        args[n++] = "-xc";
        args[n++] = "-DRC_INVOKED";
        for (int i = 2; i < argc; i++) args[n++] = argv[i];
    } else {
        static char self[PATH_MAX + 20] = "--preprocessor=";
        ssize_t length = readlink("/proc/self/exe", self + 15, PATH_MAX);
        if (length <= 0) return 1;
        self[15 + length] = '\0';
        const char* windres = getenv("WINDRES");
        args[n++] = (char*)(windres && *windres ? windres : "x86_64-w64-mingw32-windres");
        args[n++] = self;
        args[n++] = "--preprocessor-arg=--floor-preprocessor";
        for (int i = 1; i < argc; i++) args[n++] = argv[i];
    }
    args[n] = NULL;
    return run(args);
}
