/* The least a gnatlink wrapper can do, the yardstick for the tool's own
   cost: echo the command line, run gnatlink with the same arguments, and
   pass its exit status on. */
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char line[4096] = "gnatlink";
    for (int i = 1; i < argc && strlen(line) + strlen(argv[i]) + 2 < sizeof line; i++) {
        strcat(line, " ");
        strcat(line, argv[i]);
    }
    strcat(line, "\n");
    if (write(STDOUT_FILENO, line, strlen(line)) < 0) return 1;

    argv[0] = "gnatlink";
    pid_t pid = vfork();
    if (pid == 0) {
        execvp("gnatlink", argv);
        _exit(127);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return 4;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}
