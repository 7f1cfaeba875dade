/*
 * Checks which resource tools update() starts, and in which order, from nothing but which files
 * exist and what their time stamps are. A test fills a sandbox directory with stamped files, calls
 * update() on a base name and compares the recorded tool runs with an expected list. Doubles take
 * the place of the tools, and environment variables make them fail or write nothing. The first two
 * parameter tables cover the script, .res and object stamps, then the files a script brings in.
 * The last one calls stamp_is_newer() directly, the comparison at a two-second grain whose effect
 * the others show through update().
 */
#include <optional>
#include <string>
#include <vector>

#include "update.h"
#include "failure.h"
#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

using namespace test::tool_lines;

// One row of the first table: the files present before update() and the tool runs it must cause.
struct freshness_case {
    // Also the suffix of the GoogleTest test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    resource_kind referenced;
    compiler_kind compiler;
    // Seconds, written relative to T. An empty optional means the file is not created at all,
    // which differs from a very old one.
    std::optional<std::int64_t> rc_stamp, res_stamp, rbj_stamp;
    // Compared whole, so a missing, extra or swapped run fails the case; an empty list means no
    // tool may start.
    std::vector<std::string> runs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const freshness_case& c, std::ostream* os) { *os << c.name; }

class freshness : public test::sandbox, public ::testing::WithParamInterface<freshness_case> {
protected:
    // Overriding replaces the sandbox's own set-up, so it has to be called here, before the
    // doubles are installed.
    void SetUp() override {
        sandbox::SetUp();
        for (const std::string& tool : tool_programs()) install_double(tool);
    }

    // Writes the file's own name as its content, so the script has no include or resource lines
    // here and only the stamps matter. Being declared in this class, it hides any place() of the
    // sandbox for rebuild too; script_dependency passes text as well and does not use this one.
    void place(const std::string& file, std::optional<std::int64_t> stamp) {
        if (!stamp) return;
        test::write_file(dir / file, file + "\n");
        // Must follow the write, which would otherwise leave the current time as the stamp.
        test::set_stamp(dir / file, *stamp);
    }
};

TEST_P(freshness, runs_exactly_the_due_steps_in_order) {
    const freshness_case& c = GetParam();
    place("hello.rc", c.rc_stamp);
    place("hello.res", c.res_stamp);
    place("hello.rbj", c.rbj_stamp);
    run_context context;
    context.compiler = c.compiler;
    update("hello", c.referenced, context);
    EXPECT_EQ(runs(), c.runs);
    // The status has to be 0 also in the cases where no tool runs.
    EXPECT_EQ(context.status, 0);
}

// Marks an absent file in the tables.
const auto none = std::nullopt;

// In the .rc rows the .res stamp never decides: rc_ref_newer_script_rc has a .res at T + 20, newer
// than the script at T + 10, yet rc runs again because the object is at T. In rc_ref_no_script_rc
// a .res newer than the object starts nothing either, as there is no script. In the .res rows each
// step is judged by itself: res_ref_stale_object has script T, .res T + 10 and object T + 2, so
// only res2coff is due.
INSTANTIATE_TEST_SUITE_P(
    sequences, freshness,
    ::testing::Values(
        // A ".rc" reference: one step, script to object.
        freshness_case{"rc_ref_missing_object_rcl", RC_REF, RCL, T, none, none, {rcl_obj}},
        freshness_case{"rc_ref_missing_object_rc", RC_REF, RC, T, none, none, {rc, res2coff}},
        freshness_case{"rc_ref_newer_script_rcl", RC_REF, RCL, T + 10, T + 20, T, {rcl_obj}},
        freshness_case{"rc_ref_newer_script_rc", RC_REF, RC, T + 10, T + 20, T, {rc, res2coff}},
        freshness_case{"rc_ref_newer_object", RC_REF, RCL, T, none, T + 10, {}},
        freshness_case{"rc_ref_same_stamp", RC_REF, RC, T, none, T, {}},
        freshness_case{"rc_ref_no_script_rcl", RC_REF, RCL, none, T, none, {}},
        freshness_case{"rc_ref_no_script_rc", RC_REF, RC, none, T + 10, T, {}},
        // A ".res" reference: script to compiled resource, then to object.
        freshness_case{"res_ref_only_res_rcl", RES_REF, RCL, none, T, none, {res2coff}},
        freshness_case{"res_ref_only_res_rc", RES_REF, RC, none, T, none, {res2coff}},
        freshness_case{"res_ref_nothing", RES_REF, RCL, none, none, none, {}},
        freshness_case{"res_ref_all_fresh", RES_REF, RC, T, T + 10, T + 20, {}},
        // The ".res" the first step wrote is newer than the object.
        freshness_case{"res_ref_both_steps_rcl", RES_REF, RCL, T + 20, T, T + 10, {rcl_res, res2coff}},
        freshness_case{"res_ref_both_steps_rc", RES_REF, RC, T + 20, T, T + 10, {rc, res2coff}},
        freshness_case{"res_ref_missing_res_rcl", RES_REF, RCL, T, none, none, {rcl_res, res2coff}},
        freshness_case{"res_ref_missing_res_rc", RES_REF, RC, T, none, T + 10, {rc, res2coff}},
        freshness_case{"res_ref_stale_object", RES_REF, RC, T, T + 10, T + 2, {res2coff}},
        // Stamps compare at a two-second grain, odd ones rounded up.
        freshness_case{"grain_even_one_second_newer", RC_REF, RCL, T + 6, none, T + 5, {}},
        freshness_case{"grain_odd_one_second_newer", RC_REF, RCL, T + 7, none, T + 6, {rcl_obj}}),
    [](const auto& info) { return info.param.name; });

// A script that brings in a header with a nested one, a header in a
// subdirectory with one beside it, an icon, a manifest, and a file that is
// not there. One case makes one of them newer; the rest are older than
// every resource file.
struct dependency_case {
    std::string name;
    resource_kind referenced;
    compiler_kind compiler;
    // Must name a file the test body has placed, relative to the sandbox directory.
    std::string newer;  // empty: none
    // Ignored when newer is empty; those rows pass 0.
    std::int64_t newer_stamp;
    std::optional<std::int64_t> res_stamp, rbj_stamp;
    std::vector<std::string> runs;
};

void PrintTo(const dependency_case& c, std::ostream* os) { *os << c.name; }

class script_dependency : public test::sandbox,
                          public ::testing::WithParamInterface<dependency_case> {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const std::string& tool : tool_programs()) install_double(tool);
        test::fs::create_directories(dir / "inc");
    }
};

TEST_P(script_dependency, a_newer_file_the_script_brings_in_makes_its_step_due) {
    const dependency_case& c = GetParam();
    // Below T, the lowest stamp a row gives a resource file, so no file makes a step due until a
    // row restamps it.
    const std::int64_t old = T - 100;
    place("hello.rc",
          "#include \"ids.h\"\n#include \"inc/ids.h\"\n1 ICON \"hello.ico\"\n"
          "1 24 \"hello.manifest\"\n2 ICON \"gone.ico\"\n",
          old);
    place("ids.h", "#include \"nested.h\"\n", old);
    place("nested.h", "#define VERSION \"1.0\"\n", old);
    place("inc/ids.h", "#include \"more.h\"\n", old);
    place("inc/more.h", "#define MORE 1\n", old);
    place("more.h", "#define NOT_THIS_ONE 1\n", old);
    place("hello.ico", "icon\n", old);
    place("hello.manifest", "<assembly/>\n", old);
    if (c.res_stamp) place("hello.res", "res\n", *c.res_stamp);
    if (c.rbj_stamp) place("hello.rbj", "rbj\n", *c.rbj_stamp);
    // Comes after the place() calls, since they stamp the same files with the old value.
    if (!c.newer.empty()) test::set_stamp(dir / c.newer, c.newer_stamp);

    run_context context;
    context.compiler = c.compiler;
    update("hello", c.referenced, context);
    EXPECT_EQ(runs(), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    files, script_dependency,
    ::testing::Values(
        // A ".rc" reference: the object against everything the script brings in.
        dependency_case{"header_rcl", RC_REF, RCL, "ids.h", T + 20, none, T, {rcl_obj}},
        dependency_case{"icon_rc", RC_REF, RC, "hello.ico", T + 20, none, T, {rc, res2coff}},
        dependency_case{"manifest_rcl", RC_REF, RCL, "hello.manifest", T + 20, none, T, {rcl_obj}},
        dependency_case{"nested_header_rc", RC_REF, RC, "nested.h", T + 20, none, T, {rc, res2coff}},
        dependency_case{"subdirectory_header_rcl", RC_REF, RCL, "inc/ids.h", T + 20, none, T, {rcl_obj}},
        dependency_case{"header_beside_it_rcl", RC_REF, RCL, "inc/more.h", T + 20, none, T, {rcl_obj}},
        // The more.h beside inc/ids.h is the one the preprocessor takes, but
        // the one of the working directory counts too: a rebuild too many
        // costs less than a missed one.
        dependency_case{"same_name_elsewhere", RC_REF, RCL, "more.h", T + 20, none, T, {rcl_obj}},
        dependency_case{"all_older_one_missing_rcl", RC_REF, RCL, "", 0, none, T, {}},
        dependency_case{"all_older_one_missing_rc", RC_REF, RC, "", 0, none, T, {}},
        // Within the grain: T + 6 and T + 5 both count as T + 6.
        dependency_case{"grain_rcl", RC_REF, RCL, "hello.ico", T + 6, none, T + 5, {}},
        dependency_case{"grain_odd_rcl", RC_REF, RCL, "hello.ico", T + 7, none, T + 6, {rcl_obj}},
        // A ".res" reference: the compiled resource against them; the new
        // .res is then newer than the object.
        dependency_case{"res_ref_header_rcl", RES_REF, RCL, "ids.h", T + 15, T + 10, T + 20,
                        {rcl_res, res2coff}},
        dependency_case{"res_ref_icon_rc", RES_REF, RC, "hello.ico", T + 15, T + 10, T + 20,
                        {rc, res2coff}},
        dependency_case{"res_ref_manifest_rc", RES_REF, RC, "hello.manifest", T + 15, T + 10, T + 20,
                        {rc, res2coff}},
        dependency_case{"res_ref_nested_header_rcl", RES_REF, RCL, "nested.h", T + 15, T + 10, T + 20,
                        {rcl_res, res2coff}},
        dependency_case{"res_ref_subdirectory_rcl", RES_REF, RCL, "inc/more.h", T + 15, T + 10, T + 20,
                        {rcl_res, res2coff}},
        dependency_case{"res_ref_grain_rc", RES_REF, RC, "inc/ids.h", T + 10, T + 9, T + 20, {}},
        dependency_case{"res_ref_all_older_rc", RES_REF, RC, "", 0, T + 10, T + 20, {}}),
    [](const auto& info) { return info.param.name; });

// The icon at T + 20 is newer than the object at T, but without hello.rc nothing links the two and
// there is nothing to compile. Written with TEST_F, it must not call GetParam().
TEST_F(script_dependency, no_script_no_step_whatever_it_would_bring_in) {
    place("hello.ico", "icon\n", T + 20);
    place("hello.rbj", "rbj\n", T);
    run_context context;
    update("hello", RC_REF, context);
    EXPECT_TRUE(runs().empty());
}

// The script at T is older than the object at T + 10, and so is the hello.ico of the working
// directory. Only the icon beside the script, at T + 20, can make the step due, so the run proves
// that names are looked up from the script's directory.
TEST_F(script_dependency, a_script_in_a_directory_brings_in_what_lies_beside_it) {
    test::fs::create_directories(dir / "res");
    place("res/hello.rc", "1 ICON \"hello.ico\"\n", T);
    place("res/hello.ico", "icon\n", T + 20);
    place("hello.ico", "icon\n", T);
    place("res/hello.rbj", "rbj\n", T + 10);
    run_context context;
    update("res/hello", RC_REF, context);
    // Spelled out because the recorded arguments carry the res/ prefix. The context is left at its
    // default compiler, which runs rcl.
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [res/hello.rc] [-o] [res/hello.rbj]"});
}

// Reuses the set-up and the two-argument place() of freshness for single tests that take no
// parameter.
class rebuild : public freshness {};

// The .res at T is older than the script at T + 20, so the rcl step is due. Its exit code 3 must
// reach the caller both in the run_error message and in context.status, and res2coff must not
// start.
TEST_F(rebuild, a_failing_first_step_stops_everything) {
    env("DOUBLE_EXIT_rcl", "3");
    place("hello.rc", T + 20);
    place("hello.res", T);
    run_context context;
    try {
        update("hello", RES_REF, context);
        // FAIL() returns from the test, so the checks after the handler are reached only when the
        // error was thrown.
        FAIL() << "no run_error";
    } catch (const run_error& e) {
        EXPECT_EQ(e.message(), "return code= 3");
    }
    EXPECT_EQ(context.status, 3);
    EXPECT_EQ(runs(), std::vector<std::string>{rcl_res});
}

// For a .rc reference with rc the two tools form one step: no stamp is compared between them, so
// the absent .res does not hold res2coff back.
TEST_F(rebuild, res2coff_follows_rc_even_when_rc_wrote_nothing) {
    env("DOUBLE_NOWRITE_rc", "1");
    place("hello.rc", T);
    run_context context;
    context.compiler = RC;
    update("hello", RC_REF, context);
    EXPECT_EQ(runs(), (std::vector<std::string>{rc, res2coff}));
}

// For a .res reference the second step depends on the .res found after the first. There is none
// here, so update() ends without res2coff and without an error.
TEST_F(rebuild, a_res_the_tool_did_not_write_stays_absent) {
    env("DOUBLE_NOWRITE_rcl", "1");
    place("hello.rc", T);
    run_context context;
    update("hello", RES_REF, context);
    EXPECT_EQ(runs(), std::vector<std::string>{rcl_res});
}

// Shows that the .res stamp is read again from disk after the first step, not assumed to be new.
// It stays at T, older than the object at T + 10, so res2coff is not due; had rc written the file,
// both would run as in res_ref_both_steps_rc.
TEST_F(rebuild, a_res_the_tool_did_not_rewrite_keeps_its_old_stamp) {
    env("DOUBLE_NOWRITE_rc", "1");
    place("hello.rc", T + 20);
    place("hello.res", T);
    place("hello.rbj", T + 10);
    run_context context;
    context.compiler = RC;
    update("hello", RES_REF, context);
    EXPECT_EQ(runs(), std::vector<std::string>{rc});
}

// Two stamps in seconds and whether source must count as newer than target.
struct grain_case {
    std::int64_t source, target;
    bool newer;
};

void PrintTo(const grain_case& c, std::ostream* os) { *os << c.source << " vs " << c.target; }

class stamp_order : public ::testing::TestWithParam<grain_case> {};

// T is even, so an odd offset rounds up to the next even one. T + 9 against T + 7 becomes T + 10
// against T + 8 and is newer, while T + 8 against T + 7 becomes a tie, and a tie is not newer.
TEST_P(stamp_order, compares_at_a_two_second_grain) {
    EXPECT_EQ(stamp_is_newer(GetParam().source, GetParam().target), GetParam().newer)
        << GetParam().source << " against " << GetParam().target;
}

// 10^17 seconds lies past the largest year any platform's calendar holds,
// so it cannot be split and counts as older than everything.
constexpr std::int64_t unsplittable = 100000000000000000;

// The unsplittable rows cover both sides: as source it is never newer, as target any splittable
// stamp beats it. Two such stamps tie, even when they lie two seconds apart. No name function is
// given, so GoogleTest numbers these cases by position.
INSTANTIATE_TEST_SUITE_P(
    stamps, stamp_order,
    ::testing::Values(grain_case{T + 6, T + 5, false}, grain_case{T + 7, T + 6, true},
                      grain_case{T + 5, T + 6, false}, grain_case{T + 9, T + 7, true},
                      grain_case{T + 8, T + 7, false}, grain_case{T + 1, T, true},
                      grain_case{T, T, false}, grain_case{T + 31536000, T, true},
                      grain_case{unsplittable, T, false}, grain_case{T, unsplittable, true},
                      grain_case{unsplittable, unsplittable + 2, false}));

}  // namespace
}  // namespace resweld
