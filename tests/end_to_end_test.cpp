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
    const std::string exe = test::fs::path(RESWELD_TEST_DOUBLE).extension().string();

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

TEST_F(tool, a_missing_gnatlink_counts_as_code_4_and_says_why_on_stderr) {
    test::fs::remove(bin / ("gnatlink" + exe));
    test::process_result r = resweld({"-o", "x"});
    EXPECT_EQ(r.out, "gnatlink -o x\n" + report_for("RESWELD.RUN_ERROR", "return code= 4"));
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(test::message_line(r.err),
              "resweld: cannot start gnatlink: " + test::no_such_program_reason());
}

TEST_F(tool, a_missing_resource_tool_says_why_on_stderr) {
    main_unit("   pragma Linker_Options (\"hello.rc\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    test::fs::remove(bin / ("rcl" + exe));
    test::process_result r = resweld({"hello.ali"});
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\n" +
                         report_for("RESWELD.RUN_ERROR", "return code= 4"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::message_line(r.err),
              "resweld: cannot start rcl: " + test::no_such_program_reason());
}

TEST_F(tool, a_failing_child_writes_nothing_on_stderr) {
    env("DOUBLE_EXIT_gnatlink", "4");
    test::process_result r = resweld({});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "");
}

// Installed as "<prefix>-resweld", the tool runs that tool chain's gnatlink.
TEST_F(tool, under_a_prefixed_name_runs_the_prefixed_gnatlink) {
    const test::fs::path cross = bin / ("x86_64-w64-mingw32-resweld" + exe);
    test::fs::copy_file(RESWELD_TOOL, cross);
    install_double("x86_64-w64-mingw32-gnatlink");
    main_unit("   pragma Linker_Options (\"hello.rc\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    test::process_result r = test::run_process(cross, {"hello.ali", "-o", "hello.exe"}, dir);
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\n"
                     "x86_64-w64-mingw32-gnatlink hello.ali -o hello.exe\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(runs(), (std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]",
                                                "x86_64-w64-mingw32-gnatlink [hello.ali] [-o] "
                                                "[hello.exe]"}));

    test::fs::remove(bin / ("x86_64-w64-mingw32-gnatlink" + exe));
    r = test::run_process(cross, {"-v"}, dir);
    EXPECT_EQ(r.out, "x86_64-w64-mingw32-gnatlink -v\n" +
                         report_for("RESWELD.RUN_ERROR", "return code= 4"));
    EXPECT_EQ(test::message_line(r.err), "resweld: cannot start x86_64-w64-mingw32-gnatlink: " +
                                             test::no_such_program_reason());
}

TEST_F(tool, a_crashing_gnatlink_never_counts_as_success) {
    env("DOUBLE_CRASH_gnatlink", "1");
    test::process_result r = resweld({});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "gnatlink\n" + report_for("RESWELD.RUN_ERROR",
                                               "return code= " + std::to_string(r.status)));
}

TEST_F(tool, link_line_of_200_characters_runs_and_201_is_refused) {
    const std::string a(98, 'a');  // " " + a + " " + b is 200 with b of 100
    test::process_result ok = resweld({a, std::string(100, 'b'), "--RC"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(runs().size(), 1u);

    test::process_result over = resweld({a, std::string(101, 'b')});
    EXPECT_EQ(over.out, "Err:Exception name: RESWELD.RANGE_ERROR\r\nMessage: command line longer "
                        "than 200 characters; pass long linker options in a response file "
                        "instead, as -largs @file\r\n\n");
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

TEST_F(tool, an_ali_file_that_gives_no_name_is_named_in_the_err_report) {
    test::write_file(dir / "nounit.ali", "V \"GNAT Lib v12\"\n");
    for (const char* ali : {"missing.ali", "nounit.ali"}) {
        test::process_result r = resweld({ali});
        EXPECT_EQ(r.out, "Err:Exception name: RESWELD.NAME_ERROR\r\nMessage: no binder file "
                         "name: the ALI file \"" + std::string(ali) +
                             "\" could not be read or names no unit\r\n\n");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace resweld
