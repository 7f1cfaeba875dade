#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform.h"
#include "signals.h"

extern char** environ;

namespace resweld::platform {

namespace {

// Those the terminal sends the whole process group, the child included:
// the tool ignores them while the child runs, as system(3) does.
constexpr int sent_to_both[] = {SIGINT, SIGQUIT};
// Those sent to the tool alone: passed on, so that no child runs on orphaned.
constexpr int passed_on[] = {SIGTERM, SIGHUP};

std::atomic<pid_t> running_child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void pass_on(int sig) {
    const int saved = errno;
    if (pid_t pid = running_child.load()) ::kill(pid, sig);
    errno = saved;
}

sigset_t passed_on_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : passed_on) sigaddset(&set, sig);
    return set;
}

// The tool's signal actions while one child runs, put back when it goes.
// A signal the caller ignores stays ignored, for the tool and the child.
class child_run {
public:
    child_run() {
        sigemptyset(&changed_);
        const sigset_t set = passed_on_set();
        // Held until the child's pid is known, so that none is lost.
        sigprocmask(SIG_BLOCK, &set, &mask_);
        for (int sig : sent_to_both) change(sig, SIG_IGN);
        for (int sig : passed_on) change(sig, pass_on);
    }

    ~child_run() {
        if (!held_) {
            const sigset_t set = passed_on_set();
            sigprocmask(SIG_BLOCK, &set, nullptr);
        }
        running_child.store(0);
        for (std::size_t i = 0; i < count_; ++i) sigaction(saved_[i].sig, &saved_[i].action, nullptr);
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }

    child_run(const child_run&) = delete;
    child_run& operator=(const child_run&) = delete;

    // The signals the child must get back at their default action.
    const sigset_t& changed() const { return changed_; }

    void started(pid_t pid) {
        running_child.store(pid);
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
        held_ = false;
    }

    // Called once the child has ended but before it is reaped: until then
    // its pid cannot pass to another process that a late signal would hit.
    void ended() {
        const sigset_t set = passed_on_set();
        sigprocmask(SIG_BLOCK, &set, nullptr);
        held_ = true;
        running_child.store(0);
    }

private:
    // Set and asked in one call; a signal found ignored is set back at
    // once, which none can reach meanwhile: for SIGINT and SIGQUIT the new
    // action ignores it too, SIGTERM and SIGHUP are blocked.
    void change(int sig, void (*handler)(int)) {
        struct sigaction action{};
        action.sa_handler = handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        struct sigaction old;
        if (sigaction(sig, &action, &old) != 0) return;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) {
            sigaction(sig, &old, nullptr);
            return;
        }
        saved_[count_++] = {sig, old};
        sigaddset(&changed_, sig);
    }

    struct saved_action {
        int sig;
        struct sigaction action;
    };
    saved_action saved_[std::size(sent_to_both) + std::size(passed_on)];
    std::size_t count_ = 0;
    sigset_t changed_;
    sigset_t mask_;
    // Whether SIGTERM and SIGHUP are blocked now, as from the start until
    // the child's pid is known, and again once it has ended.
    bool held_ = true;
};

bool passed_to_caller(int sig) {
    for (int s : sent_to_both) {
        if (s == sig) return true;
    }
    for (int s : passed_on) {
        if (s == sig) return true;
    }
    return false;
}

// The read end of a pipe that the child writes its standard output to.
class output_pipe {
public:
    output_pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    }
    ~output_pipe() {
        close_write_end();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    output_pipe(const output_pipe&) = delete;
    output_pipe& operator=(const output_pipe&) = delete;

    bool valid() const { return fds_[0] >= 0; }
    int write_end() const { return fds_[1]; }
    void close_write_end() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

    // Reads all the child writes. When the tool's own standard output was
    // open and its reader goes, the child is ended and the pipe closed, so
    // that what the child started and still writes ends too.
    void read_all(pid_t child, std::string& output) {
        const bool watch_stdout = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
        char buffer[65536];
        for (;;) {
            struct pollfd fds[2] = {{fds_[0], POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
            if (::poll(fds, watch_stdout ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (watch_stdout && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) {
                ::kill(child, SIGTERM);
                ::close(fds_[0]);
                fds_[0] = -1;
                return;
            }
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int fds_[2];
};

}  // namespace

// A pipe whose write end every descendant inherits: its read end gives
// end-of-file once the last of them has closed it, by ending.
descendants_watch::descendants_watch() {
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    if (::pipe2(ends_, O_CLOEXEC) != 0) {
        ends_[0] = ends_[1] = -1;
        return;
    }
    ::fcntl(ends_[1], F_SETFD, 0);
}

descendants_watch::~descendants_watch() {
    for (int& end : ends_) {
        if (end >= 0) ::close(end);
        end = -1;
    }
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
}

namespace {

#ifdef __linux__
// The processes whose parent is this one, from /proc.
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc) return children;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char name[64];
        std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[512];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) continue;
        text[n] = '\0';
        // "pid (name) state ppid ...": the name may hold blanks and ")".
        const char* after = std::strrchr(text, ')');
        char state = 0;
        long parent = 0;
        if (after && std::sscanf(after + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
            children.push_back(static_cast<pid_t>(pid));
        }
    }
    ::closedir(proc);
    return children;
}
#endif

}  // namespace

void descendants_watch::end(int sig) noexcept {
#ifdef __linux__
    // Each that ends leaves its own children to this process, which then
    // sends them the signal in turn.
    for (;;) {
        const std::vector<pid_t> children = own_children();
        if (children.empty()) return;
        for (pid_t child : children) ::kill(child, sig);
        int status;
        while (::waitpid(-1, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
    }
#else
    (void)sig;
#endif
}

void descendants_watch::wait() noexcept {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
    if (ends_[0] < 0) return;
    char byte;
    while (::read(ends_[0], &byte, 1) != 0) {
        if (errno != EINTR) break;
    }
}

std::string own_program() {
    std::string name(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", &name[0], name.size());
    if (n <= 0 || static_cast<std::size_t>(n) == name.size()) return {};
    name.resize(static_cast<std::size_t>(n));
    return name;
}

namespace {

// The program's name, then the arguments, as execve takes them.
std::vector<char*> argv_of(const std::string& program, const argument_list& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for the started child to end and reaps it. `run` learns that it
// ended before it is reaped, while its process id cannot yet name another.
spawn_result wait_for(pid_t pid, child_run& run) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) return {-1, std::string("cannot wait for it: ") + std::strerror(errno)};
    }
    run.ended();
    int wstatus;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return {-1, std::string("cannot wait for it: ") + std::strerror(errno)};
    }
    if (WIFEXITED(wstatus)) return {WEXITSTATUS(wstatus), ""};
    if (WIFSIGNALED(wstatus)) {
        const int sig = WTERMSIG(wstatus);
        return {128 + sig, "", passed_to_caller(sig) ? sig : 0};
    }
    return {128, ""};
}

}  // namespace

spawn_result spawn_and_wait(const std::string& program, const argument_list& args,
                            std::string* output) {
    std::vector<char*> argv = argv_of(program, args);

    // The child gets back what the tool changed for itself: an ignored
    // signal would stay ignored across exec (SIGPIPE, in `yes | head`).
    // Asked before child_run blocks any signal: the first call notes the
    // mask the tool was given.
    sigset_t defaults, mask;
    child_signals(defaults, mask);
    child_run run;
    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes)) return {-1, std::strerror(error)};
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&run.changed(), sig) == 1) sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::optional<output_pipe> pipe;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        pipe.emplace();
        if (!pipe->valid()) {
            const int error = errno;
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            return {-1, std::strerror(error)};
        }
        posix_spawn_file_actions_adddup2(&actions, pipe->write_end(), STDOUT_FILENO);
    }

    // No shell: each element reaches the child exactly as it is.
    pid_t pid;
    int started = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return {-1, std::strerror(started)};
    run.started(pid);
    if (pipe) {
        pipe->close_write_end();
        pipe->read_all(pid, *output);
    }
    return wait_for(pid, run);
}

void end_by_interrupt(int interrupt) {
    remove_watched();
    // A core file after SIGQUIT would be the tool's, of no use to anyone.
    struct rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    ::signal(interrupt, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, interrupt);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(interrupt);
    ::_exit(128 + interrupt);
}

}  // namespace resweld::platform
