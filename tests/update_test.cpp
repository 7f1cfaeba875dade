#include <optional>
#include <string>
#include <vector>

#include "update.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

constexpr std::int64_t T = 1700000000;  // even, in 2023
constexpr compiler_kind RCL = compiler_kind::RCL_EXE;
constexpr compiler_kind RC = compiler_kind::RC_EXE;

const std::string rcl_obj = "rcl [-i] [hello.rc] [-o] [hello.rbj]";
const std::string rcl_res = "rcl [-i] [hello.rc] [-r] [hello.res]";
const std::string rc = "rc [hello.rc]";
const std::string res2coff = "res2coff [-i] [hello.res] [-o] [hello.rbj]";

struct freshness_case {
    std::string name;
    compiler_kind chain;
    compiler_kind compiler;
    std::optional<std::int64_t> rc_stamp, res_stamp, rbj_stamp;
    std::vector<std::string> runs;
};

void PrintTo(const freshness_case& c, std::ostream* os) { *os << c.name; }

class freshness : public test::sandbox, public ::testing::WithParamInterface<freshness_case> {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const char* tool : {"rc", "rcl", "res2coff"}) install_double(tool);
    }

    void place(const std::string& file, std::optional<std::int64_t> stamp) {
        if (!stamp) return;
        test::write_file(dir / file, file + "\n");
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
    update("hello", c.chain, context);
    EXPECT_EQ(runs(), c.runs);
    EXPECT_EQ(context.status, 0);
}

const auto none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    sequences, freshness,
    ::testing::Values(
        // A ".rc" reference: one step, script to object.
        freshness_case{"rc_ref_missing_object_rcl", RCL, RCL, T, none, none, {rcl_obj}},
        freshness_case{"rc_ref_missing_object_rc", RCL, RC, T, none, none, {rc, res2coff}},
        freshness_case{"rc_ref_newer_script_rcl", RCL, RCL, T + 10, T + 20, T, {rcl_obj}},
        freshness_case{"rc_ref_newer_script_rc", RCL, RC, T + 10, T + 20, T, {rc, res2coff}},
        freshness_case{"rc_ref_newer_object", RCL, RCL, T, none, T + 10, {}},
        freshness_case{"rc_ref_same_stamp", RCL, RC, T, none, T, {}},
        freshness_case{"rc_ref_no_script_rcl", RCL, RCL, none, T, none, {}},
        freshness_case{"rc_ref_no_script_rc", RCL, RC, none, T + 10, T, {}},
        // A ".res" reference: script to compiled resource, then to object.
        freshness_case{"res_ref_only_res_rcl", RC, RCL, none, T, none, {res2coff}},
        freshness_case{"res_ref_only_res_rc", RC, RC, none, T, none, {res2coff}},
        freshness_case{"res_ref_nothing", RC, RCL, none, none, none, {}},
        freshness_case{"res_ref_all_fresh", RC, RC, T, T + 10, T + 20, {}},
        // The ".res" the first step wrote is newer than the object.
        freshness_case{"res_ref_both_steps_rcl", RC, RCL, T + 20, T, T + 10, {rcl_res, res2coff}},
        freshness_case{"res_ref_both_steps_rc", RC, RC, T + 20, T, T + 10, {rc, res2coff}},
        freshness_case{"res_ref_missing_res_rcl", RC, RCL, T, none, none, {rcl_res, res2coff}},
        freshness_case{"res_ref_missing_res_rc", RC, RC, T, none, T + 10, {rc, res2coff}},
        freshness_case{"res_ref_stale_object", RC, RC, T, T + 10, T + 2, {res2coff}},
        // Stamps compare at a two-second grain, odd ones rounded up.
        freshness_case{"grain_even_one_second_newer", RCL, RCL, T + 6, none, T + 5, {}},
        freshness_case{"grain_odd_one_second_newer", RCL, RCL, T + 7, none, T + 6, {rcl_obj}}),
    [](const auto& info) { return info.param.name; });

class rebuild : public freshness {};

TEST_F(rebuild, a_failing_first_step_stops_everything) {
    env("DOUBLE_EXIT_rcl", "3");
    place("hello.rc", T + 20);
    place("hello.res", T);
    run_context context;
    try {
        update("hello", RC, context);
        FAIL() << "no run_error";
    } catch (const run_error& e) {
        EXPECT_EQ(e.message(), "return code= 3");
    }
    EXPECT_EQ(context.status, 3);
    EXPECT_EQ(runs(), std::vector<std::string>{rcl_res});
}

TEST_F(rebuild, res2coff_follows_rc_even_when_rc_wrote_nothing) {
    env("DOUBLE_NOWRITE_rc", "1");
    place("hello.rc", T);
    run_context context;
    context.compiler = RC;
    update("hello", RCL, context);
    EXPECT_EQ(runs(), (std::vector<std::string>{rc, res2coff}));
}

TEST_F(rebuild, a_res_the_tool_did_not_write_stays_absent) {
    env("DOUBLE_NOWRITE_rcl", "1");
    place("hello.rc", T);
    run_context context;
    update("hello", RC, context);
    EXPECT_EQ(runs(), std::vector<std::string>{rcl_res});
}

TEST_F(rebuild, a_res_the_tool_did_not_rewrite_keeps_its_old_stamp) {
    env("DOUBLE_NOWRITE_rc", "1");
    place("hello.rc", T + 20);
    place("hello.res", T);
    place("hello.rbj", T + 10);
    run_context context;
    context.compiler = RC;
    update("hello", RC, context);
    EXPECT_EQ(runs(), std::vector<std::string>{rc});
}

struct grain_case {
    std::int64_t source, target;
    bool newer;
};

void PrintTo(const grain_case& c, std::ostream* os) { *os << c.source << " vs " << c.target; }

class stamp_order : public ::testing::TestWithParam<grain_case> {};

TEST_P(stamp_order, compares_at_a_two_second_grain) {
    EXPECT_EQ(stamp_is_newer(GetParam().source, GetParam().target), GetParam().newer)
        << GetParam().source << " against " << GetParam().target;
}

// 10^17 seconds lies past the largest year any platform's calendar holds,
// so it cannot be split and counts as older than everything.
constexpr std::int64_t unsplittable = 100000000000000000;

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
