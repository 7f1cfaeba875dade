// What only POSIX can set up for real: failing standard output, FIFOs,
// signal dispositions.
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

const std::string notice_start = "\nraised RESWELD.DEVICE_ERROR : cannot write to standard output";

class broken_stdout : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        install_double("gnatlink");
    }
};

TEST_F(broken_stdout, full_device_gives_the_notice_on_stderr_and_status_1) {
    test::process_result r = resweld({"-o", "x"}, "/dev/full");
    EXPECT_EQ(r.err.rfind(notice_start, 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(runs().empty());
}

TEST_F(broken_stdout, closed_pipe_gives_the_notice_instead_of_a_silent_death) {
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::close(out[0]);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execl(RESWELD_TOOL, RESWELD_TOOL, "-o", "x", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text.rfind(notice_start, 0), 0u) << text;
}

class posix_tool : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        install_double("gnatlink");
        for (const std::string& tool : tool_programs()) install_double(tool);
        test::write_file(dir / "hello.ali", "U hello%b\thello.adb\n");
        test::write_file(dir / "b~hello.adb", binder_text);
        test::write_file(dir / "hello.rc", "script\n");
    }

    // The tool under a watchdog: a run that blocks ends with 124.
    test::process_result resweld_within_a_minute(const std::vector<std::string>& args) {
        std::vector<std::string> command{"60", RESWELD_TOOL};
        command.insert(command.end(), args.begin(), args.end());
        return test::run_process("/usr/bin/timeout", command, dir);
    }

    const std::string binder_text = "   pragma Linker_Options (\"hello.res\");\n";
};

struct fifo_case {
    std::string file;
    std::string out;
};

void PrintTo(const fifo_case& c, std::ostream* os) { *os << c.file; }

class fifo : public posix_tool, public ::testing::WithParamInterface<fifo_case> {};

// Nothing writes to the FIFO: an open or read that waits for a writer
// would wait for ever.
TEST_P(fifo, ends_the_run_at_once_with_an_err_report) {
    const fifo_case& c = GetParam();
    test::fs::remove(dir / c.file);
    ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0644), 0);
    test::process_result r = resweld_within_a_minute({"hello.ali"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(runs().empty());
}

const std::string not_regular = ": it is a FIFO, not a regular file\r\n\n";

INSTANTIATE_TEST_SUITE_P(
    files, fifo,
    ::testing::Values(
        fifo_case{"hello.rc", "Err:Exception name: RESWELD.USE_ERROR\r\nMessage: cannot read "
                              "the time of \"hello.rc\"" + not_regular},
        fifo_case{"hello.res", "Err:Exception name: RESWELD.USE_ERROR\r\nMessage: cannot read "
                               "the time of \"hello.res\"" + not_regular},
        fifo_case{"hello.rbj", "Err:Exception name: RESWELD.USE_ERROR\r\nMessage: cannot read "
                               "the time of \"hello.rbj\"" + not_regular},
        fifo_case{"b~hello.adb", "Err:Exception name: RESWELD.USE_ERROR\r\nMessage: cannot open "
                                 "for reading \"b~hello.adb\"" + not_regular},
        // A FIFO as the ALI file names no unit.
        fifo_case{"hello.ali", "Err:Exception name: RESWELD.NAME_ERROR\r\nMessage: no binder "
                               "file name: the ALI file \"hello.ali\" could not be read or names no unit"
                               "\r\n\n"}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& ch : name) {
            if (ch == '.' || ch == '~') ch = '_';
        }
        return name;
    });

// The signal lines a double prints, its blocked and ignored signals as
// masks in hex, bit n - 1 for signal n. glibc's posix_spawn sets its own
// two internal signals (32 and 33) to be ignored in every child, whatever
// the caller asks; they are left out.
std::string seen_signals(const std::string& double_output) {
    std::istringstream in(double_output);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        unsigned long long mask = std::stoull(line.substr(tab + 1), nullptr, 16);
        if (line.rfind("SigIgn:", 0) == 0) mask &= ~0x180000000ull;
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", mask);
        text += line.substr(0, tab + 1) + hex + "\n";
    }
    return text;
}

// A child must see the signals as if run straight from here, where SIGUSR1
// is blocked, SIGUSR2 ignored, SIGPIPE and SIGXFSZ (which the tool ignores
// for itself) both left alone or both ignored, and the interrupts left alone
// or ignored (as `nohup` and a shell's `&` do), even though the tool changes
// them while a child runs.
struct caller_case {
    std::string name;
    bool own_ignored;  // SIGPIPE and SIGXFSZ
    bool interrupts_ignored;
};

void PrintTo(const caller_case& c, std::ostream* os) { *os << c.name; }

constexpr int interrupts[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

class child_signals : public posix_tool, public ::testing::WithParamInterface<caller_case> {
protected:
    void TearDown() override {
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        ::signal(SIGUSR2, SIG_DFL);
        for (int sig : interrupts) ::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        posix_tool::TearDown();
    }
};

TEST_P(child_signals, are_those_the_tool_was_given) {
    const caller_case& c = GetParam();
    ::signal(SIGPIPE, c.own_ignored ? SIG_IGN : SIG_DFL);
    ::signal(SIGXFSZ, c.own_ignored ? SIG_IGN : SIG_DFL);
    ::signal(SIGUSR2, SIG_IGN);
    for (int sig : interrupts) ::signal(sig, c.interrupts_ignored ? SIG_IGN : SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    env("DOUBLE_SIGNALS_gnatlink", "1");
    env("DOUBLE_SIGNALS_rcl", "1");

    test::process_result direct = test::run_process(bin / "gnatlink", {}, dir);
    ASSERT_EQ(direct.status, 0);
    // Bit n - 1 for signal n: SIGUSR1 (10) is 0x200, SIGUSR2 (12) 0x800.
    unsigned long long ignored = 0x800;
    if (c.own_ignored) ignored |= 1ull << (SIGPIPE - 1) | 1ull << (SIGXFSZ - 1);
    if (c.interrupts_ignored) {
        for (int sig : interrupts) ignored |= 1ull << (sig - 1);
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", ignored);
    const std::string seen = seen_signals(direct.out);
    EXPECT_EQ(seen, std::string("SigBlk:\t200\nSigIgn:\t") + hex + "\n");

    test::process_result r = resweld({"hello.ali"});
    EXPECT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::vector<std::string> echoes;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Sig", 0) != 0) echoes.push_back(line);
    }
    EXPECT_EQ(echoes, (std::vector<std::string>{"rcl -i hello.rc -r hello.res",
                                                "res2coff -i hello.res -o hello.rbj",
                                                "gnatlink hello.ali"}));
    EXPECT_EQ(seen_signals(r.out), seen + seen);
}

// A caller that ignores SIGCHLD would have every child reaped by the
// system as it ends; the tool takes SIGCHLD back for itself and learns how
// each child ended. The children then get SIGCHLD at its default action:
// posix_spawn cannot start one with a signal ignored that the tool does not
// ignore itself, and ignoring it again around the start would let a child
// that ends at once be reaped unseen.
TEST_F(posix_tool, a_caller_that_ignores_sigchld_still_gets_the_childrens_codes) {
    env("DOUBLE_SIGNALS_gnatlink", "1");
    env("DOUBLE_EXIT_gnatlink", "3");
    test::process_result r = test::run_process(
        "/bin/bash", {"-c", "trap '' CHLD && exec \"$0\" \"$@\"", RESWELD_TOOL, "hello.ali"}, dir);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::vector<std::string> rest;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SigIgn:", 0) != 0 && line.rfind("SigBlk:", 0) != 0) rest.push_back(line);
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"rcl -i hello.rc -r hello.res",
                                              "res2coff -i hello.res -o hello.rbj",
                                              "gnatlink hello.ali",
                                              "Exception name: RESWELD.RUN_ERROR\r",
                                              "Message: return code= 3\r", ""}));
    EXPECT_EQ(seen_signals(r.out), "SigBlk:\t0\nSigIgn:\t0\n");
}

INSTANTIATE_TEST_SUITE_P(callers, child_signals,
                         ::testing::Values(caller_case{"default", false, false},
                                           caller_case{"sigpipe_and_sigxfsz_ignored", true, false},
                                           caller_case{"interrupts_ignored", false, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resweld
