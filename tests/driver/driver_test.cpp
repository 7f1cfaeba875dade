// The driver in this process: the start-up check of the arguments comes
// before anything is run or written, and its refusal is an "Err:" report.
#include <string>
#include <vector>

#include "driver.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

argument_list checked;

void accept(const argument_list& args) { checked = args; }

void refuse(const argument_list& args) {
    checked = args;
    throw use_error("argument 3, \"x\", arrived changed, as \"y\"");
}

class driver : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        checked.clear();
        for (const char* name : {"gnatlink", "rcl"}) install_double(name);
        test::write_file(dir / "hello.ali", "U hello%b\thello.adb\n");
        test::write_file(dir / "b~hello.adb", binder_text);
        test::write_file(dir / "hello.rc", "1 ICON hello.ico\n");
    }

    const std::string binder_text = "pragma Linker_Options (\"hello.rc\");\n";
    const argument_list args{"hello.ali", "-o", "x"};
};

TEST_F(driver, a_refused_argument_ends_the_run_before_anything_runs) {
    ::testing::internal::CaptureStdout();
    int status = run_driver(args, "gnatlink", refuse);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out,
              "Err:Exception name: RESWELD.USE_ERROR\r\n"
              "Message: argument 3, \"x\", arrived changed, as \"y\"\r\n\n");
    EXPECT_EQ(checked, args);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), binder_text);
    EXPECT_FALSE(test::fs::exists(dir / "hello.rbj"));
}

TEST_F(driver, accepted_arguments_run_as_without_a_check) {
    ::testing::internal::CaptureStdout();
    int status = run_driver(args, "gnatlink", accept);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(checked, args);
    EXPECT_EQ(runs(), (std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]",
                                                 "gnatlink [hello.ali] [-o] [x]"}));
}

}  // namespace
}  // namespace resweld
