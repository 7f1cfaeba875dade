#include <cerrno>
#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "platform.h"

extern char** environ;

namespace resweld::platform {

spawn_result spawn_and_wait(const std::string& program, const argument_list& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // No shell: each element reaches the child exactly as it is.
    pid_t pid;
    if (int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
        return {-1, std::strerror(error)};
    }
    int wstatus;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return {-1, std::string("cannot wait for it: ") + std::strerror(errno)};
    }
    if (WIFEXITED(wstatus)) return {WEXITSTATUS(wstatus), ""};
    if (WIFSIGNALED(wstatus)) return {128 + WTERMSIG(wstatus), ""};
    return {128, ""};
}

}  // namespace resweld::platform
