#include <optional>
#include <string>
#include <vector>

#include "windres_command.h"
#include "support/support.h"

namespace resweld {
namespace {

using adapter::windres_arguments;

struct vector_case {
    std::string name;
    argument_list args;
    argument_list windres;
};

TEST(windres_arguments, maps_each_command_resweld_passes) {
    const vector_case cases[] = {
        {"rc", {"hello.rc"}, {"-i", "hello.rc", "-O", "res", "-o", "hello.res"}},
        {"rc", {"a b.RC"}, {"-i", "a b.RC", "-O", "res", "-o", "a b.res"}},
        {"rcl", {"-i", "hello.rc", "-o", "hello.rbj"},
         {"-i", "hello.rc", "-O", "coff", "-o", "hello.rbj"}},
        {"rcl", {"-i", "hello.rc", "-r", "hello.res"},
         {"-i", "hello.rc", "-O", "res", "-o", "hello.res"}},
        {"res2coff", {"-i", "hello.res", "-o", "hello.rbj"},
         {"-i", "hello.res", "-J", "res", "-O", "coff", "-o", "hello.rbj"}},
    };
    for (const vector_case& c : cases) {
        std::optional<argument_list> got = windres_arguments(c.name, c.args);
        ASSERT_TRUE(got) << c.name << " " << c.args[0];
        EXPECT_EQ(*got, c.windres) << c.name << " " << c.args[0];
    }
}

TEST(windres_arguments, refuses_every_other_shape) {
    const std::pair<std::string, argument_list> cases[] = {
        {"rc", {}},
        {"rc", {"hello.res"}},
        {"rc", {".rc"}},
        {"rc", {"hello.rc", "extra"}},
        {"rc", {"-i", "hello.rc", "-o", "hello.rbj"}},
        {"rcl", {"hello.rc"}},
        {"rcl", {"-i", "hello.rc", "-x", "hello.rbj"}},
        {"rcl", {"-o", "hello.rbj", "-i", "hello.rc"}},
        {"rcl", {"-i", "hello.rc", "-o", "hello.rbj", "-v"}},
        {"res2coff", {"-i", "hello.res", "-r", "hello.rbj"}},
        {"res2coff", {"-i", "hello.res"}},
        {"resweld-windres", {"-i", "hello.rc", "-o", "hello.rbj"}},
        {"windres", {"hello.rc"}},
    };
    for (const auto& [name, args] : cases) {
        EXPECT_FALSE(windres_arguments(name, args)) << name << " with " << args.size();
    }
}

TEST(windres_tool_name, is_the_lower_case_stem_of_argv0) {
    const std::pair<std::string, std::string> cases[] = {
        {"rcl", "rcl"},
        {"/opt/tools/res2coff", "res2coff"},
        {"rc.exe", "rc"},
        {"RCL.EXE", "rcl"},
        {"dir/resweld-windres", "resweld-windres"},
        {"C:\\GNAT\\libexec\\RC.exe", "rc"},
        {"C:/x.d/rcl.exe", "rcl"},
        {"./res2coff", "res2coff"},
    };
    for (const auto& [argv0, name] : cases) EXPECT_EQ(adapter::tool_name(argv0), name) << argv0;
}

// The built adapter under its three names, with the test double as windres.
class windres_adapter : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const char* name : {"rc", "rcl", "res2coff", "resweld-windres"}) {
            test::fs::copy_file(adapter_, bin / (name + adapter_.extension().string()));
        }
    }

    test::process_result adapter(const std::string& name, const std::vector<std::string>& args) {
        return test::run_process(bin / (name + adapter_.extension().string()), args, dir);
    }

private:
    const test::fs::path adapter_ = RESWELD_WINDRES_ADAPTER;
};

// The mapping itself is the table above; here each installed name must
// reach windres with what that mapping gives for it.
TEST_F(windres_adapter, each_name_runs_windres_with_its_vector) {
    install_double("windres");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"rc", {"hello.rc"}},
        {"rcl", {"-i", "hello.rc", "-o", "hello.rbj"}},
        {"rcl", {"-i", "hello.rc", "-r", "hello.res"}},
        {"res2coff", {"-i", "hello.res", "-o", "hello.rbj"}},
    };
    std::vector<std::string> expected;
    for (const auto& [name, args] : cases) {
        test::process_result r = adapter(name, args);
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "");
        const std::optional<argument_list> windres_args = windres_arguments(name, args);
        ASSERT_TRUE(windres_args) << name;
        std::string line = "windres";
        for (const std::string& arg : *windres_args) line += " [" + arg + "]";
        expected.push_back(line);
    }
    EXPECT_EQ(runs(), expected);
    // The double writes what follows "-o", as windres would.
    EXPECT_EQ(test::read_file(dir / "hello.rbj"), "windres output\n");
}

TEST_F(windres_adapter, runs_the_windres_that_WINDRES_names_instead) {
    install_double("windres");
    install_double("x86_64-w64-mingw32-windres");
    env("WINDRES", "x86_64-w64-mingw32-windres");
    test::process_result r = adapter("rcl", {"-i", "a.rc", "-o", "a.rbj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runs(), std::vector<std::string>{
                          "x86_64-w64-mingw32-windres [-i] [a.rc] [-O] [coff] [-o] [a.rbj]"});
}

TEST_F(windres_adapter, passes_the_exit_status_of_windres_through) {
    install_double("windres");
    for (const char* code : {"1", "7", "200"}) {
        env("DOUBLE_EXIT_windres", code);
        EXPECT_EQ(adapter("res2coff", {"-i", "a.res", "-o", "a.rbj"}).status, std::stoi(code));
    }
}

TEST_F(windres_adapter, refuses_bad_usage_with_one_line_and_status_2) {
    install_double("windres");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"rc", {}},
        {"rcl", {"-i", "a.rc"}},
        {"res2coff", {"-i", "a.res", "-r", "a.rbj"}},
        {"resweld-windres", {"-i", "a.rc"}},
        {"resweld-windres", {"-i", "a.rc", "-o", "a.rbj", "--depfile"}},
    };
    for (const auto& [name, args] : cases) {
        test::process_result r = adapter(name, args);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::message_line(r.err), adapter::usage);
        EXPECT_EQ(std::string(adapter::usage).rfind("usage: rc FILE.rc | rcl ", 0), 0u);
    }
    EXPECT_TRUE(runs().empty());
}

TEST_F(windres_adapter, tells_its_version_under_each_name) {
    install_double("windres");
    for (const char* name : {"resweld-windres", "rc", "rcl", "res2coff"}) {
        test::process_result r = adapter(name, {"--version"});
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "resweld-windres " RESWELD_VERSION "\n") << name;
        EXPECT_EQ(r.err, "") << name;
    }
    // Only as the one argument: with more it is a usage error like any other.
    EXPECT_EQ(adapter("rc", {"--version", "hello.rc"}).status, 2);
    EXPECT_TRUE(runs().empty());
}

TEST_F(windres_adapter, says_so_when_windres_cannot_be_started) {
    test::process_result r = adapter("rcl", {"-i", "a.rc", "-o", "a.rbj"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(test::message_line(r.err),
              "rcl: cannot start windres: " + test::no_such_program_reason() +
                  "; set WINDRES to choose the windres to run");
    env("WINDRES", "x86_64-w64-mingw32-windres");
    r = adapter("res2coff", {"-i", "a.res", "-o", "a.rbj"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(test::message_line(r.err),
              "res2coff: cannot start x86_64-w64-mingw32-windres: " +
                  test::no_such_program_reason() + "; set WINDRES to choose the windres to run");
}

#ifdef _WIN32
// A windres that is a batch file runs through cmd.exe, which would act on a
// "&" in the script's name: the adapter refuses with a line, not a crash.
TEST_F(windres_adapter, says_so_when_a_batch_file_windres_is_refused_an_argument) {
    test::write_file(bin / "batchres.bat", "@exit /b 0\r\n");
    env("WINDRES", "batchres");
    test::process_result r = adapter("rc", {"a&b.rc"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(test::message_line(r.err).rfind("rc: cannot run batchres: cannot pass \"a&b.rc\"", 0),
              0u)
        << r.err;
}
#endif

}  // namespace
}  // namespace resweld
