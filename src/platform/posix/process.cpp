#include <cerrno>
#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "platform.h"
#include "signals.h"

extern char** environ;

namespace resweld::platform {

spawn_result spawn_and_wait(const std::string& program, const argument_list& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The child gets back what the tool changed for itself: an ignored
    // signal would stay ignored across exec (SIGPIPE, in `yes | head`).
    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes)) return {-1, std::strerror(error)};
    sigset_t defaults, mask;
    child_signals(defaults, mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // No shell: each element reaches the child exactly as it is.
    pid_t pid;
    int started = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return {-1, std::strerror(started)};
    int wstatus;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return {-1, std::string("cannot wait for it: ") + std::strerror(errno)};
    }
    if (WIFEXITED(wstatus)) return {WEXITSTATUS(wstatus), ""};
    if (WIFSIGNALED(wstatus)) return {128 + WTERMSIG(wstatus), ""};
    return {128, ""};
}

}  // namespace resweld::platform
