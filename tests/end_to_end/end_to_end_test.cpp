/*
 * Runs the real tool in a sandbox where gnatlink and the resource programs are replaced by
 * doubles, and checks what a user would see: both output streams, the exit status, and the files
 * left behind. A test seeds the directory with an ALI file, a binder file and scripts, then sets
 * DOUBLE_ variables that steer the doubles, and only then starts the tool. The doubles log their
 * arguments, and runs() gives that log back, so a test can tell a command that was echoed from one
 * that really ran. The log grows over all runs of one test. The parameterized fixtures build on
 * the same set-up and feed it tables of cases.
 */
#include <csignal>
#include <string>
#include <vector>

#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

// The extra "\n" after the last "\r\n" is part of the expected bytes: "return code= 3" gives
// "Message: return code= 3\r\n\n". Reports that begin with "Err:" are spelled out in their tests
// instead.
const std::string report_for(const std::string& name, const std::string& message) {
    return "Exception name: " + name + "\r\nMessage: " + message + "\r\n\n";
}

// Base of the fixtures here. It starts with a double in place for gnatlink and for each name in
// tool_programs(), so a test about a missing program has to remove that double itself.
class tool : public test::sandbox {
protected:
    // The extension of the double's own file, empty where programs have none. Tests append it to
    // name an installed program in `bin`, on any platform.
    const std::string exe = test::fs::path(RESWELD_TEST_DOUBLE).extension().string();

    void SetUp() override {
        sandbox::SetUp();
        install_double("gnatlink");
        for (const std::string& tool : tool_programs()) install_double(tool);
    }

    // A main unit "hello" whose binder file holds `binder_text`.
    void main_unit(const std::string& binder_text) {
        // The U line leads the tool to the binder file: "hello" before "%b" gives b~hello.adb, the
        // file written next. With the V line alone the ALI file names no unit and the run is
        // refused.
        test::write_file(dir / "hello.ali", "V \"GNAT Lib v12\"\nU hello%b\thello.adb\n");
        test::write_file(dir / "b~hello.adb", binder_text);
    }
};

// The binder file refers to no resource, so gnatlink is the only program that runs. --RC must be
// gone from the echo line and from the arguments gnatlink really gets.
TEST_F(tool, runs_gnatlink_without_its_own_switch) {
    main_unit("-- no resources\n");
    test::process_result r = resweld({"hello.ali", "--RC", "-o", "x"});
    EXPECT_EQ(r.out, "gnatlink hello.ali -o x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink [hello.ali] [-o] [x]"});
}

// The echo joins arguments with single spaces, so the empty first one shows as two spaces after
// "gnatlink". Only the bracketed log proves that "a b" arrived as one argument and "" as an
// argument at all. No ALI file is named, so no binder file is needed.
TEST_F(tool, passes_arguments_verbatim_and_echoes_them_unquoted) {
    test::process_result r = resweld({"", "a b", "q\"x", "tab\there", "--RCL"});
    EXPECT_EQ(r.out, "gnatlink  a b q\"x tab\there\n");
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink [] [a b] [q\"x] [tab\there]"});
    EXPECT_EQ(r.status, 0);
}

// Tool and child write to the same standard output. An echo line still held in the tool's buffer
// when the child starts would come out after "linking".
TEST_F(tool, echo_line_comes_before_the_childs_output) {
    env("DOUBLE_SAY_gnatlink", "linking");
    test::process_result r = resweld({"-v"});
    EXPECT_EQ(r.out, "gnatlink -v\nlinking\n");
}

// How gnatlink's end becomes the tool's: its own code and a plain report,
// 4 when it cannot be started, a nonzero code when it crashes.
struct outcome_case {
    std::string name;
    std::vector<std::string> args;
    std::string variable;  // set to `value` for the run; "" for none
    std::string value;
    // Deletes the double before the run, so that starting gnatlink fails.
    bool remove_gnatlink;
    // Expected both as the tool's exit status and as the number in the report; 0 means that no
    // report is printed.
    int status;
};

void PrintTo(const outcome_case& c, std::ostream* os) { *os << c.name; }

// A child ended by abort(): SIGABRT's 128 + 6 on POSIX; the run time's exit
// code 3 on Windows.
#ifdef _WIN32
constexpr int abort_status = 3;
#else
constexpr int abort_status = 134;
#endif

class gnatlink_outcome : public tool, public ::testing::WithParamInterface<outcome_case> {};

// Builds the expected texts from the arguments: {"-o", "x"} gives the echo "gnatlink -o x" and the
// log entry "gnatlink [-o] [x]". Without arguments both are the bare name, with no space after it.
TEST_P(gnatlink_outcome, gives_the_exit_status_and_report) {
    const outcome_case& c = GetParam();
    if (!c.variable.empty()) env(c.variable, c.value);
    if (c.remove_gnatlink) {
        test::fs::remove(bin /
                         ("gnatlink" + test::fs::path(RESWELD_TEST_DOUBLE).extension().string()));
    }
    test::process_result r = resweld(c.args);
    std::string echo = "gnatlink";
    std::string logged = "gnatlink";
    for (const std::string& arg : c.args) {
        echo += " " + arg;
        logged += " [" + arg + "]";
    }
    std::string report =
        c.status == 0 ? ""
                      : report_for("RESWELD.RUN_ERROR", "return code= " + std::to_string(c.status));
    EXPECT_EQ(r.out, echo + "\n" + report);
    EXPECT_EQ(r.status, c.status);
    // A gnatlink that cannot be started is still echoed, because the echo comes first, but it
    // leaves no entry in the log.
    EXPECT_EQ(runs(), c.remove_gnatlink ? std::vector<std::string>{}
                                        : std::vector<std::string>{logged});
}

INSTANTIATE_TEST_SUITE_P(
    ends, gnatlink_outcome,
    ::testing::Values(outcome_case{"success", {"-o", "x"}, "", "", false, 0},
                      outcome_case{"code_3", {"-o", "x"}, "DOUBLE_EXIT_gnatlink", "3", false, 3},
                      outcome_case{"code_5_no_arguments", {}, "DOUBLE_EXIT_gnatlink", "5", false, 5},
                      outcome_case{"missing", {"-o", "x"}, "", "", true, 4},
                      outcome_case{"crash", {}, "DOUBLE_CRASH_gnatlink", "1", false, abort_status}),
    [](const auto& info) { return info.param.name; });

TEST_F(tool, a_missing_gnatlink_counts_as_code_4_and_says_why_on_stderr) {
    test::fs::remove(bin / ("gnatlink" + exe));
    test::process_result r = resweld({"-o", "x"});
    EXPECT_EQ(r.out, "gnatlink -o x\n" + report_for("RESWELD.RUN_ERROR", "return code= 4"));
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(test::message_line(r.err),
              "resweld: cannot start gnatlink: " + test::no_such_program_reason());
}

// The report carries code 4, as for a missing gnatlink, but the tool ends with 1: only gnatlink's
// own code becomes the exit status. The output also holds no gnatlink line, since the link is not
// tried.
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

// Code 4 from a gnatlink that ran gives the same status as one that could not be started. Standard
// error is what tells the two apart, so it must stay empty here.
TEST_F(tool, a_failing_child_writes_nothing_on_stderr) {
    env("DOUBLE_EXIT_gnatlink", "4");
    test::process_result r = resweld({});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "");
}

// Installed as "<prefix>-resweld", the tool runs that tool chain's gnatlink.
TEST_F(tool, under_a_prefixed_name_runs_the_prefixed_gnatlink) {
    // The prefix is taken from the name the tool runs under, so the test needs a renamed copy and
    // starts it by its path. Resource programs keep their plain names: the expected line says rcl,
    // not a prefixed rcl.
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

    // The plain gnatlink double is still installed. The failure below therefore also shows that
    // the tool does not fall back to it when the prefixed one is missing.
    test::fs::remove(bin / ("x86_64-w64-mingw32-gnatlink" + exe));
    r = test::run_process(cross, {"-v"}, dir);
    EXPECT_EQ(r.out, "x86_64-w64-mingw32-gnatlink -v\n" +
                         report_for("RESWELD.RUN_ERROR", "return code= 4"));
    EXPECT_EQ(test::message_line(r.err), "resweld: cannot start x86_64-w64-mingw32-gnatlink: " +
                                             test::no_such_program_reason());
}

// A million bytes are far more than a pipe usually holds, so the child would block for ever if its
// standard error were not drained while it runs. The exact comparison also shows that the tool
// adds nothing of its own.
TEST_F(tool, a_child_flooding_standard_error_runs_to_its_end) {
    env("DOUBLE_STDERR_gnatlink", "1000000");
    test::process_result r = resweld({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "gnatlink\n");
    EXPECT_EQ(r.err, std::string(1000000, 'e'));
}

// The length counts a space before each argument and leaves out the tool's own switch: 1 + 98 + 1
// + 100 is 200, and --RC does not add to it. One more "b" makes 201.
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
    // Still the one entry from the first run: the long line is refused before gnatlink starts, and
    // before any echo.
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(tool, does_the_whole_job_before_linking) {
    main_unit("   pragma Linker_Options (\"hello.rc\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    test::process_result r = resweld({"-f", "hello.ali", "-o", "hello"});
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\ngnatlink -f hello.ali -o hello\n");
    EXPECT_EQ(r.status, 0);
    // The reference now names the object file instead of the script. That is what gnatlink reads,
    // so the rewrite has to come before the link.
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   pragma Linker_Options (\"hello.rbj\");\n");

    // The second link finds everything up to date.
    test::process_result again = resweld({"--RC", "hello.ali"});
    EXPECT_EQ(again.out, "gnatlink hello.ali\n");
}

// With --RC the object takes two steps: rc makes hello.res from the script, then res2coff makes
// hello.rbj from that. The binder file ends up naming the last product, not the hello.res it asked
// for.
TEST_F(tool, rc_chain_builds_through_the_compiled_resource) {
    main_unit("   pragma Linker_Options (\"hello.res\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    test::process_result r = resweld({"hello.ali", "--RC"});
    EXPECT_EQ(r.out, "rc hello.rc\nres2coff -i hello.res -o hello.rbj\ngnatlink hello.ali\n");
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   pragma Linker_Options (\"hello.rbj\");\n");
}

// The resource program's 3 appears in the report while the tool itself ends with 1. The binder
// file must keep its reference to hello.rc; were it already changed to hello.rbj, it would name an
// object that was never built.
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

// A resource tool that writes part of its output and fails must leave
// nothing that the next run takes as up to date; a target it did not touch
// stays as it was.
struct failed_step_case {
    std::string name;
    std::string reference;              // the binder file's reference
    std::vector<std::string> switches;  // beside the ALI file
    std::string tool;                   // the step that fails
    std::string target;                 // the file that step writes
    bool stale_target;                  // an older target is there before the run
    bool writes;                        // the tool writes "PARTIAL" before it fails
    std::string echo;                   // the echo lines up to the failing tool
    std::string kept;                   // what rc made before, which stays
};

void PrintTo(const failed_step_case& c, std::ostream* os) { *os << c.name; }

class failed_step : public tool, public ::testing::WithParamInterface<failed_step_case> {};

// Runs the tool twice on the same files, first with one step made to fail and then with that step
// mended. A partial target left by the first run would be newer than the script, so the second run
// would link it as up to date.
TEST_P(failed_step, removes_the_target_it_changed_and_the_next_run_builds_it_again) {
    const failed_step_case& c = GetParam();
    const std::string binder_text = "   pragma Linker_Options (\"" + c.reference + "\");\n";
    main_unit(binder_text);
    test::write_file(dir / "hello.rc", "script\n");
    // Fixed stamps keep the clock out of the test: the script at 1700000010 is later than an old
    // target at 1700000000, so the target is stale and its step has to run.
    test::set_stamp(dir / "hello.rc", 1700000010);
    if (c.stale_target) {
        test::write_file(dir / c.target, "old\n");
        test::set_stamp(dir / c.target, 1700000000);
    }
    env("DOUBLE_EXIT_" + c.tool, "2");
    env("DOUBLE_OUTPUT_" + c.tool, "PARTIAL");
    // DOUBLE_OUTPUT_ is set in every case; this variable keeps the double from writing at all, so
    // the target stays untouched.
    if (!c.writes) env("DOUBLE_NOWRITE_" + c.tool, "1");
    std::vector<std::string> args{"hello.ali"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());

    test::process_result r = resweld(args);
    EXPECT_EQ(r.out, c.echo + report_for("RESWELD.RUN_ERROR", "return code= 2"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), binder_text);
    if (c.writes) {
        EXPECT_FALSE(test::fs::exists(dir / c.target));
        EXPECT_EQ(test::message_line(r.err),
                  "resweld: removed " + c.target + ": " + c.tool + " failed after writing it");
    } else {
        // A target the step did not touch is left alone: an old one stays with its old text, and
        // one that was never there is still absent. No removal is reported in either case.
        EXPECT_EQ(test::fs::exists(dir / c.target), c.stale_target);
        if (c.stale_target) {
            EXPECT_EQ(test::read_file(dir / c.target), "old\n");
        }
        EXPECT_EQ(r.err, "");
    }

    // Only the step that failed loses its output. When res2coff fails, the hello.res that rc
    // finished just before must still be there.
    if (!c.kept.empty()) {
        EXPECT_EQ(test::read_file(dir / c.kept), "rc output\n");
    }

    // Mended, the tool runs again: what it left is not taken as fresh.
    test::unset_env("DOUBLE_EXIT_" + c.tool);
    test::unset_env("DOUBLE_OUTPUT_" + c.tool);
    test::unset_env("DOUBLE_NOWRITE_" + c.tool);
    test::process_result again = resweld(args);
    EXPECT_EQ(again.status, 0) << again.out;
    // Cuts the last line out of the echo text. The search starts before the final newline, so "rc
    // hello.rc\nres2coff ...\n" gives the res2coff line. With a single line rfind finds nothing,
    // and npos + 1 wraps to 0, which takes the whole text.
    const std::string failed_line = c.echo.substr(c.echo.rfind('\n', c.echo.size() - 2) + 1);
    EXPECT_NE(again.out.find(failed_line), std::string::npos) << again.out;
    EXPECT_EQ(test::read_file(dir / c.target), c.tool + " output\n");
    // Whichever step failed at first, the mended run goes through to the end and leaves the binder
    // file naming the object.
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"),
              "   pragma Linker_Options (\"hello.rbj\");\n");
}

// The reference and the switch choose the step under test: hello.rc goes straight to an object
// through rcl, hello.res is compiled by rcl -r, or by rc when --RC is given. The res2coff case has
// two echo lines because rc succeeds before it.
INSTANTIATE_TEST_SUITE_P(
    steps, failed_step,
    ::testing::Values(
        failed_step_case{"rcl_object_new", "hello.rc", {}, "rcl", "hello.rbj", false, true,
                         "rcl -i hello.rc -o hello.rbj\n", ""},
        failed_step_case{"rcl_object_over_a_stale_one", "hello.rc", {}, "rcl", "hello.rbj", true,
                         true, "rcl -i hello.rc -o hello.rbj\n", ""},
        failed_step_case{"rcl_object_untouched", "hello.rc", {}, "rcl", "hello.rbj", true, false,
                         "rcl -i hello.rc -o hello.rbj\n", ""},
        failed_step_case{"rcl_object_never_made", "hello.rc", {}, "rcl", "hello.rbj", false,
                         false, "rcl -i hello.rc -o hello.rbj\n", ""},
        failed_step_case{"rcl_compiled_resource", "hello.res", {}, "rcl", "hello.res", true,
                         true, "rcl -i hello.rc -r hello.res\n", ""},
        failed_step_case{"rc_compiled_resource", "hello.res", {"--RC"}, "rc", "hello.res", false,
                         true, "rc hello.rc\n", ""},
        failed_step_case{"res2coff_object", "hello.res", {"--RC"}, "res2coff", "hello.rbj", true,
                         true, "rc hello.rc\nres2coff -i hello.res -o hello.rbj\n", "hello.res"}),
    [](const auto& info) { return info.param.name; });

// A second program rewrites the binder file while the resource tool runs:
// its text stays, and nothing is linked.
TEST_F(tool, a_binder_file_another_program_rewrote_stays_and_nothing_is_linked) {
    main_unit("   pragma Linker_Options (\"hello.rc\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    // The value is a file name, "=", and the text the double puts there. The new text mentions
    // hello.rc again on purpose: a tool that read the file afresh and edited it would turn that
    // into hello.rbj, and the comparison below would show it.
    env("DOUBLE_REWRITE_rcl", "b~hello.adb=--  hello.rc, a newer bind\n");
    test::process_result r = resweld({"hello.ali"});
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\nErr:Exception name: RESWELD.USE_ERROR\r\n"
                     "Message: binder file \"b~hello.adb\" was changed by another program "
                     "during the run; it is left as that program left it\r\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "--  hello.rc, a newer bind\n");
    // The refused update must not leave any file with ".resweld-" in its name in the directory
    // either.
    for (const auto& entry : test::fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
            << entry.path();
    }
}

// gnatbind names the binder file of procedure Parent.Child, in
// parent-child.adb, b~parent-child.adb; the unit line says parent.child.
TEST_F(tool, links_a_child_unit_main_through_the_binder_file_gnatbind_named) {
    // The unit name gives b~parent.child.adb, which does not exist, so the tool has to go on to
    // the name taken from the ALI file, b~parent-child.adb. The reference stands in a comment line
    // there, and it is followed and rewritten all the same.
    test::write_file(dir / "parent-child.ali", "V \"GNAT Lib v12\"\nU parent.child%b\tparent-child.adb\n");
    test::write_file(dir / "b~parent-child.adb", "   --   parent-child.rc\n");
    test::write_file(dir / "parent-child.rc", "script\n");
    test::process_result r = resweld({"parent-child.ali"});
    EXPECT_EQ(r.out, "rcl -i parent-child.rc -o parent-child.rbj\ngnatlink parent-child.ali\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(dir / "b~parent-child.adb"), "   --   parent-child.rbj\n");

    test::fs::remove(dir / "b~parent-child.adb");
    test::process_result missing = resweld({"parent-child.ali"});
    // rfind with position 0 can match only at the very start, so this compares the beginning of
    // the report, with both names in the order they are tried, and leaves the text after "; "
    // open.
    EXPECT_EQ(missing.out.rfind("Err:Exception name: RESWELD.NAME_ERROR\r\nMessage: no binder "
                                "file \"b~parent.child.adb\" (named after the unit) nor "
                                "\"b~parent-child.adb\" (named after the ALI file); ",
                                0),
              0u)
        << missing.out;
    EXPECT_EQ(missing.status, 1);
}

// The products go beside the script, and the paths keep their forward slash on every platform.
// With both switches given the rc chain is used; neither reaches gnatlink, while -largs does.
TEST_F(tool, builds_a_script_in_another_directory_and_drops_both_switches) {
    main_unit("   --   res/hello.rc\n");
    test::fs::create_directory(dir / "res");
    test::write_file(dir / "res" / "hello.rc", "script\n");
    test::process_result r = resweld({"hello.ali", "-largs", "--RC", "--RCL"});
    EXPECT_EQ(r.out, "rc res/hello.rc\nres2coff -i res/hello.res -o res/hello.rbj\n"
                     "gnatlink hello.ali -largs\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   --   res/hello.rbj\n");
    EXPECT_EQ(runs().back(), "gnatlink [hello.ali] [-largs]");
}

TEST_F(tool, an_ali_file_that_gives_no_name_is_named_in_the_err_report) {
    // This file can be read but has no U line; missing.ali is never created. Both must end in the
    // same report, and the log must still be empty after the two runs.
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

// A directory where a file is expected ends the run before any tool runs
// on it, the same way on every platform.
struct not_a_file_case {
    std::string name;
    // Name of the file that a directory replaces.
    std::string directory;
    // The words of the message before the quoted name; they differ with what the tool was doing
    // when it met the directory.
    std::string message;
};

void PrintTo(const not_a_file_case& c, std::ostream* os) { *os << c.name; }

class not_a_file : public tool, public ::testing::WithParamInterface<not_a_file_case> {};

TEST_P(not_a_file, is_refused_with_a_use_error_naming_it) {
    const not_a_file_case& c = GetParam();
    main_unit("   pragma Linker_Options (\"hello.res\");\n");
    test::write_file(dir / "hello.rc", "script\n");
    // create_directory would fail over an existing regular file, and hello.rc and b~hello.adb
    // exist by now. For hello.res and hello.rbj there is nothing to remove, which is no error.
    test::fs::remove(dir / c.directory);
    test::fs::create_directory(dir / c.directory);
    test::process_result r = resweld({"hello.ali"});
    EXPECT_EQ(r.out, "Err:Exception name: RESWELD.USE_ERROR\r\nMessage: " + c.message +
                         " \"" + c.directory + "\": it is a directory, not a regular file\r\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(runs().empty());
    // In the binder file case the name is now a directory, so there is no text to compare. In the
    // others the reference must be unchanged.
    if (c.directory != "b~hello.adb") {
        EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   pragma Linker_Options (\"hello.res\");\n");
    }
}

// The script, the compiled resource and the object are met when their times are compared, the
// binder file when it is opened, hence the two wordings.
INSTANTIATE_TEST_SUITE_P(
    directories, not_a_file,
    ::testing::Values(not_a_file_case{"script", "hello.rc", "cannot read the time of"},
                      not_a_file_case{"compiled", "hello.res", "cannot read the time of"},
                      not_a_file_case{"object", "hello.rbj", "cannot read the time of"},
                      not_a_file_case{"binder_file", "b~hello.adb", "cannot open for reading"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resweld
