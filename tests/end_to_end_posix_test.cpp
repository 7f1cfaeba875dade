// Standard output failures that only POSIX can set up for real.
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "support/support.h"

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

}  // namespace
}  // namespace resweld
