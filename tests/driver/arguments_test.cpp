#include "arguments.h"

#include <gtest/gtest.h>

namespace resweld {
namespace {

struct scan_case {
    argument_list args;
    compiler_kind compiler;
    std::size_t ali_index;
    std::size_t switch_index;
    argument_list link;
};

// Each row is named by its arguments, so a failure names the row.
void PrintTo(const scan_case& c, std::ostream* os) {
    *os << "args:";
    for (const std::string& arg : c.args) *os << " [" << arg << "]";
}

class argument_scan : public ::testing::TestWithParam<scan_case> {};

TEST_P(argument_scan, finds_ali_and_switch_and_drops_every_switch) {
    const scan_case& c = GetParam();
    run_context context;
    scan_arguments(c.args, context);
    EXPECT_EQ(context.compiler, c.compiler);
    EXPECT_EQ(context.ali_index, c.ali_index);
    EXPECT_EQ(context.switch_index, c.switch_index);
    EXPECT_EQ(link_arguments(c.args), c.link);
    EXPECT_FALSE(context.explain);
}

// "--explain", anywhere and as often, asks for the decisions and never
// reaches gnatlink; no other spelling counts, and it picks no chain.
TEST(argument_scan_explain, is_taken_out_of_gnatlinks_arguments) {
    const struct {
        argument_list args;
        bool explain;
        argument_list link;
    } cases[] = {
        {{"a.ali", "--explain"}, true, {"a.ali"}},
        {{"--explain", "a.ali", "--RC", "--explain"}, true, {"a.ali"}},
        {{"a.ali", "-explain", "--Explain", "--explain=yes"}, false,
         {"a.ali", "-explain", "--Explain", "--explain=yes"}},
    };
    for (const auto& c : cases) {
        run_context context;
        scan_arguments(c.args, context);
        EXPECT_EQ(context.explain, c.explain) << c.args.size();
        EXPECT_EQ(link_arguments(c.args), c.link) << c.args.size();
        EXPECT_EQ(context.ali_index, c.args[0] == "a.ali" ? 1u : 2u);
    }
}

constexpr compiler_kind rcl = compiler_kind::RCL_EXE;
constexpr compiler_kind rc = compiler_kind::RC_EXE;

INSTANTIATE_TEST_SUITE_P(
    command_lines, argument_scan,
    ::testing::Values(
        scan_case{{}, rcl, 0, 0, {}},
        scan_case{{"-o", "x"}, rcl, 0, 0, {"-o", "x"}},
        scan_case{{"x.ali"}, rcl, 1, 0, {"x.ali"}},
        scan_case{{"-v", "X.ALI"}, rcl, 2, 0, {"-v", "X.ALI"}},
        scan_case{{"dir/prog.Ali"}, rcl, 1, 0, {"dir/prog.Ali"}},
        scan_case{{"dir\\prog.aLI"}, rcl, 1, 0, {"dir\\prog.aLI"}},
        scan_case{{".ali"}, rcl, 0, 0, {".ali"}},
        scan_case{{"a.ali", "b.ali"}, rcl, 2, 0, {"a.ali", "b.ali"}},
        scan_case{{"--rc", "--Rc", "-RC", "--RCX", "--rcl"}, rcl, 0, 0,
                  {"--rc", "--Rc", "-RC", "--RCX", "--rcl"}},
        scan_case{{"--RCL"}, rcl, 0, 1, {}},
        scan_case{{"--RC"}, rc, 0, 1, {}},
        scan_case{{"--RC", "a.ali", "-o", "x"}, rc, 2, 1, {"a.ali", "-o", "x"}},
        scan_case{{"a.ali", "--RC", "-o", "x"}, rc, 1, 2, {"a.ali", "-o", "x"}},
        scan_case{{"a.ali", "-o", "x", "--RC"}, rc, 1, 4, {"a.ali", "-o", "x"}},
        // Any "--RC" picks the rc chain; none of the switches reaches gnatlink,
        // whose compiler would refuse them.
        scan_case{{"--RC", "--RCL"}, rc, 0, 2, {}},
        scan_case{{"--RCL", "--RC"}, rc, 0, 2, {}},
        scan_case{{"--RC", "x", "--RC"}, rc, 0, 3, {"x"}},
        scan_case{{"--RCL", "a.ali", "--RCL"}, rcl, 2, 3, {"a.ali"}},
        scan_case{{"a.ali", "-largs", "--RC", "-o", "x", "--RCL", "--rc"}, rc, 1, 6,
                  {"a.ali", "-largs", "-o", "x", "--rc"}}));

TEST(program_arguments, leave_out_the_program_name_and_survive_an_empty_vector) {
    char name[] = "resweld", first[] = "hello.ali", second[] = "--RC";
    char* none[] = {nullptr};
    char* alone[] = {name, nullptr};
    char* two[] = {name, first, second, nullptr};
    EXPECT_EQ(program_arguments(0, none), argument_list{});
    EXPECT_EQ(program_arguments(1, alone), argument_list{});
    EXPECT_EQ(program_arguments(3, two), (argument_list{"hello.ali", "--RC"}));
}

}  // namespace
}  // namespace resweld
