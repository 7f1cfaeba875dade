// Signals that reach the tool while one of its children runs, sent for real
// to a run of the built tool in a process group of its own, as a terminal
// sends Ctrl-C (the group) and as kill(1) sends SIGTERM (the tool alone).
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/support.h"

namespace resweld {
namespace {

// GROUP as the terminal sends a signal; TERMINAL a real one, the signal's
// key typed at it (Ctrl-C, Ctrl-\\); TOOL and CHILD alone.
enum class target { GROUP, TERMINAL, TOOL, CHILD };

// How a run of the tool ended.
struct ending {
    int status = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;
    std::string out;
    bool child_outlived_it = false;
    bool watchdog = false;
};

std::string report(int code) {
    return "Exception name: RESWELD.RUN_ERROR\r\nMessage: return code= " +
           std::to_string(code) + "\r\n\n";
}

class interrupted_run : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const char* name : {"gnatlink", "rcl"}) install_double(name);
        test::write_file(dir / "hello.ali", "U hello%b\thello.adb\n");
        test::write_file(dir / "b~hello.adb", "   pragma Linker_Options (\"hello.rc\");\n");
        test::write_file(dir / "hello.rc", "script\n");
    }

    // Runs `resweld hello.ali` until `waiting` (gnatlink or rcl) is ready,
    // then sends `sig` to `to`. A watchdog ends everything after 30 s.
    ending run_and_send(const std::string& waiting, bool trap, int sig, target to) {
        const test::fs::path ready = dir / "ready";
        env("DOUBLE_WAIT_" + waiting, ready.string());
        if (trap) env("DOUBLE_TRAP_" + waiting, "1");

        // Standard output: a pipe, or the terminal that the tool's session
        // has as its own, with the tool's group in the foreground.
        int out[2];
        if (to == target::TERMINAL) {
            out[0] = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (out[0] < 0 || ::grantpt(out[0]) != 0 || ::unlockpt(out[0]) != 0) {
                throw std::runtime_error("no terminal");
            }
            out[1] = -1;
        } else if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        const std::string terminal = to == target::TERMINAL ? ::ptsname(out[0]) : "";
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork");
        if (pid == 0) {
            if (to == target::TERMINAL) {
                ::setsid();
                out[1] = ::open(terminal.c_str(), O_RDWR);
                ::ioctl(out[1], TIOCSCTTY, 0);
                // The output byte for byte: no echo of the typed key, no CR
                // added before each line feed.
                struct termios modes;
                ::tcgetattr(out[1], &modes);
                modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
                modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
                ::tcsetattr(out[1], TCSANOW, &modes);
                ::dup2(out[1], STDIN_FILENO);
            } else {
                ::setpgid(0, 0);
            }
            // The children ended by SIGQUIT leave no core files behind.
            struct rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(RESWELD_TOOL, RESWELD_TOOL, "hello.ali", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (to != target::TERMINAL) {
            ::setpgid(pid, pid);
            ::close(out[1]);
        }
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);

        ending result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool sent = false;
        int wstatus = 0;
        for (;;) {
            read_some(out[0], result.out);
            if (!sent && test::fs::exists(ready)) {
                const pid_t child = std::stoi(test::read_file(ready));
                if (to == target::TERMINAL) {
                    struct termios modes;
                    ::tcgetattr(out[0], &modes);
                    const char key = static_cast<char>(modes.c_cc[sig == SIGINT ? VINTR : VQUIT]);
                    if (::write(out[0], &key, 1) != 1) ADD_FAILURE() << "cannot type";
                } else {
                    const pid_t aim = to == target::GROUP ? -pid : to == target::TOOL ? pid : child;
                    ::kill(aim, sig);
                }
                sent = true;
            }
            if (::waitpid(pid, &wstatus, WNOHANG) == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                result.watchdog = true;
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                break;
            }
            struct pollfd fd{out[0], POLLIN, 0};
            ::poll(&fd, 1, 20);
        }
        // Whatever still runs in the group has outlived the tool.
        result.child_outlived_it = ::kill(-pid, 0) == 0;
        ::kill(-pid, SIGKILL);
        ::fcntl(out[0], F_SETFL, 0);
        read_some(out[0], result.out);
        ::close(out[0]);
        if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
        return result;
    }

private:
    // What the pipe or terminal holds now; once blocking, all up to its end
    // (a terminal that no one has open any more fails the read with EIO).
    static void read_some(int fd, std::string& text) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                return;
            }
        }
    }
};

struct signal_case {
    std::string name;
    std::string waiting;  // the child that runs when the signal comes
    bool trap;            // it catches SIGINT and SIGTERM
    int signal;
    target to;
    std::string child_says;
    int code;      // the child's return code in the report
    int status;    // the tool's exit status, or -1 when it ends by a signal
    int ended_by;  // that signal
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class child_run : public interrupted_run, public ::testing::WithParamInterface<signal_case> {};

TEST_P(child_run, the_tool_waits_for_the_child_and_ends_as_it_ended) {
    const signal_case& c = GetParam();
    ending e = run_and_send(c.waiting, c.trap, c.signal, c.to);
    ASSERT_FALSE(e.watchdog) << "still running after 30 s; output so far:\n" << e.out;
    const std::string rcl = "rcl -i hello.rc -o hello.rbj\n";
    const std::string echoes = c.waiting == "rcl" ? rcl : rcl + "gnatlink hello.ali\n";
    EXPECT_EQ(e.out, echoes + c.child_says + report(c.code));
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.signal, c.ended_by) << strsignal(e.signal);
    EXPECT_FALSE(e.child_outlived_it);
    EXPECT_EQ(runs().size(), c.waiting == "rcl" ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    signals, child_run,
    ::testing::Values(
        // The child catches the signal and ends with a code: that code.
        signal_case{"caught_ctrl_c", "gnatlink", true, SIGINT, target::GROUP, "interrupted\n", 3, 3, 0},
        signal_case{"caught_sigterm_to_the_tool", "gnatlink", true, SIGTERM, target::TOOL,
                    "terminated\n", 5, 5, 0},
        // The child dies of it: the report, then the same signal.
        signal_case{"ctrl_c_typed", "gnatlink", true, SIGINT, target::TERMINAL, "interrupted\n", 3,
                    3, 0},
        signal_case{"ctrl_c", "gnatlink", false, SIGINT, target::GROUP, "", 130, -1, SIGINT},
        signal_case{"ctrl_c_typed_and_not_caught", "gnatlink", false, SIGINT, target::TERMINAL, "",
                    130, -1, SIGINT},
        signal_case{"ctrl_backslash_typed", "gnatlink", false, SIGQUIT, target::TERMINAL, "", 131,
                    -1, SIGQUIT},
        signal_case{"ctrl_backslash", "gnatlink", false, SIGQUIT, target::GROUP, "", 131, -1, SIGQUIT},
        signal_case{"sigterm_to_the_tool", "gnatlink", false, SIGTERM, target::TOOL, "", 143, -1,
                    SIGTERM},
        signal_case{"sighup_to_the_tool", "gnatlink", true, SIGHUP, target::TOOL, "", 129, -1, SIGHUP},
        signal_case{"sigint_to_the_child_alone", "gnatlink", false, SIGINT, target::CHILD, "", 130,
                    -1, SIGINT},
        signal_case{"ctrl_c_in_a_resource_tool", "rcl", false, SIGINT, target::GROUP, "", 130, -1,
                    SIGINT},
        // Any other signal is a crash: 128 + n, as before.
        signal_case{"sigusr1_to_the_child", "gnatlink", false, SIGUSR1, target::CHILD, "", 138, 138,
                    0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resweld
