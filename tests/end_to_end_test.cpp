#include <csignal>
#include <string>
#include <vector>

#include "support/support.h"

namespace resweld {
namespace {

const std::string report_for(const std::string& name, const std::string& message) {
    return "Exception name: " + name + "\r\nMessage: " + message + "\r\n\n";
}

class tool : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const char* name : {"gnatlink", "rc", "rcl", "res2coff"}) install_double(name);
    }

    // A main unit "hello" whose binder file holds `binder_text`.
    void main_unit(const std::string& binder_text) {
        test::write_file(dir / "hello.ali", "V \"GNAT Lib v12\"\nU hello%b\thello.adb\n");
        test::write_file(dir / "b~hello.adb", binder_text);
    }
};

TEST_F(tool, runs_gnatlink_without_its_own_switch) {
    main_unit("-- no resources\n");
    test::process_result r = resweld({"hello.ali", "--RC", "-o", "x"});
    EXPECT_EQ(r.out, "gnatlink hello.ali -o x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink [hello.ali] [-o] [x]"});
}

TEST_F(tool, passes_arguments_verbatim_and_echoes_them_unquoted) {
    test::process_result r = resweld({"", "a b", "q\"x", "tab\there", "--RCL"});
    EXPECT_EQ(r.out, "gnatlink  a b q\"x tab\there\n");
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink [] [a b] [q\"x] [tab\there]"});
    EXPECT_EQ(r.status, 0);
}

TEST_F(tool, with_no_arguments_runs_gnatlink_alone) {
    env("DOUBLE_EXIT_gnatlink", "5");
    test::process_result r = resweld({});
    EXPECT_EQ(r.out, "gnatlink\n" + report_for("RESWELD.RUN_ERROR", "return code= 5"));
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink"});
}

TEST_F(tool, echo_line_comes_before_the_childs_output) {
    env("DOUBLE_SAY_gnatlink", "linking");
    test::process_result r = resweld({"-v"});
    EXPECT_EQ(r.out, "gnatlink -v\nlinking\n");
}

TEST_F(tool, a_failing_gnatlink_gives_its_code_and_a_plain_report) {
    env("DOUBLE_EXIT_gnatlink", "3");
    test::process_result r = resweld({"-o", "x"});
    EXPECT_EQ(r.out, "gnatlink -o x\n" + report_for("RESWELD.RUN_ERROR", "return code= 3"));
    EXPECT_EQ(r.status, 3);
}

TEST_F(tool, a_missing_gnatlink_counts_as_code_4) {
    test::fs::remove(bin / ("gnatlink" + test::fs::path(RESWELD_TEST_DOUBLE).extension().string()));
    test::process_result r = resweld({"-o", "x"});
    EXPECT_EQ(r.out, "gnatlink -o x\n" + report_for("RESWELD.RUN_ERROR", "return code= 4"));
    EXPECT_EQ(r.status, 4);
}

TEST_F(tool, a_crashing_gnatlink_never_counts_as_success) {
    // abort() ends a POSIX process by SIGABRT, counted 128 + 6; the Windows
    // run time exits with 3 instead.
#ifdef _WIN32
    const int aborted = 3;
#else
    const int aborted = 128 + SIGABRT;
#endif
    env("DOUBLE_CRASH_gnatlink", "1");
    test::process_result r = resweld({});
    EXPECT_EQ(r.status, aborted);
    EXPECT_EQ(r.out, "gnatlink\n" + report_for("RESWELD.RUN_ERROR",
                                               "return code= " + std::to_string(aborted)));
}

TEST_F(tool, a_child_flooding_standard_error_runs_to_its_end) {
    env("DOUBLE_STDERR_gnatlink", "1000000");
    test::process_result r = resweld({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "gnatlink\n");
    EXPECT_EQ(r.err, std::string(1000000, 'e'));
}

TEST_F(tool, link_line_of_200_characters_runs_and_201_is_refused) {
    const std::string a(98, 'a');  // " " + a + " " + b is 200 with b of 100
    test::process_result ok = resweld({a, std::string(100, 'b'), "--RC"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(runs().size(), 1u);

    test::process_result over = resweld({a, std::string(101, 'b')});
    EXPECT_EQ(over.out.rfind("Err:Exception name: RESWELD.RANGE_ERROR\r\nMessage: ", 0), 0u)
        << over.out;
    EXPECT_EQ(over.out.substr(over.out.size() - 3), "\r\n\n");
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(tool, does_the_whole_job_before_linking) {
    main_unit("   pragma Linker_Options (\"hello.rc\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    test::process_result r = resweld({"-f", "hello.ali", "-o", "hello"});
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\ngnatlink -f hello.ali -o hello\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   pragma Linker_Options (\"hello.rbj\");\n");

    // The second link finds everything up to date.
    test::process_result again = resweld({"--RC", "hello.ali"});
    EXPECT_EQ(again.out, "gnatlink hello.ali\n");
}

TEST_F(tool, rc_chain_builds_through_the_compiled_resource) {
    main_unit("   pragma Linker_Options (\"hello.res\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    test::process_result r = resweld({"hello.ali", "--RC"});
    EXPECT_EQ(r.out, "rc hello.rc\nres2coff -i hello.res -o hello.rbj\ngnatlink hello.ali\n");
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   pragma Linker_Options (\"hello.rbj\");\n");
}

TEST_F(tool, a_failing_resource_tool_stops_the_link_with_status_1) {
    const std::string binder_text = "   pragma Linker_Options (\"hello.rc\");\n";
    main_unit(binder_text);
    test::write_file(dir / "hello.rc", "script\n");
    env("DOUBLE_EXIT_rcl", "3");
    test::process_result r = resweld({"hello.ali"});
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\n" +
                         report_for("RESWELD.RUN_ERROR", "return code= 3"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), binder_text);
}

TEST_F(tool, an_unreadable_ali_file_ends_with_err_and_no_link) {
    test::process_result r = resweld({"missing.ali"});
    EXPECT_EQ(r.out.rfind("Err:Exception name: RESWELD.NAME_ERROR\r\nMessage: ", 0), 0u)
        << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(runs().empty());
}

// A directory where a file is expected ends the run before any tool runs
// on it, the same way on every platform.
struct not_a_file_case {
    std::string name;
    std::string directory;
    std::string message;
};

void PrintTo(const not_a_file_case& c, std::ostream* os) { *os << c.name; }

class not_a_file : public tool, public ::testing::WithParamInterface<not_a_file_case> {};

TEST_P(not_a_file, is_refused_with_a_use_error_naming_it) {
    const not_a_file_case& c = GetParam();
    main_unit("   pragma Linker_Options (\"hello.res\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    test::fs::remove(dir / c.directory);
    test::fs::create_directory(dir / c.directory);
    test::process_result r = resweld({"hello.ali"});
    EXPECT_EQ(r.out, "Err:Exception name: RESWELD.USE_ERROR\r\nMessage: " + c.message +
                         " \"" + c.directory + "\": it is a directory, not a regular file\r\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(runs().empty());
    if (c.directory != "b~hello.adb") {
        EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   pragma Linker_Options (\"hello.res\");\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    directories, not_a_file,
    ::testing::Values(not_a_file_case{"script", "hello.rc", "cannot read the time of"},
                      not_a_file_case{"compiled", "hello.res", "cannot read the time of"},
                      not_a_file_case{"object", "hello.rbj", "cannot read the time of"},
                      not_a_file_case{"binder_file", "b~hello.adb", "cannot open for reading"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resweld
