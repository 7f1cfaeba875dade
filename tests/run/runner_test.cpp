#include <cstdio>
#include <string>

#include "crash_code.h"
#include "runner.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

struct echo_case {
    argument_list args;
    std::string text;
};

void PrintTo(const echo_case& c, std::ostream* os) {
    *os << c.args.size() << " arguments, " << c.text.size() << " characters";
}

class echo_text : public ::testing::TestWithParam<echo_case> {};

TEST_P(echo_text, joins_each_argument_after_one_blank_unquoted) {
    EXPECT_EQ(to_string(GetParam().args), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    lists, echo_text,
    ::testing::Values(echo_case{{}, ""}, echo_case{{"a.ali"}, " a.ali"},
                      echo_case{{"a", "", "b"}, " a  b"}, echo_case{{""}, " "},
                      echo_case{{"with blank", "q\"uote"}, " with blank q\"uote"},
                      echo_case{{std::string(199, 'x')}, " " + std::string(199, 'x')}));

TEST(echo_limit, two_hundred_characters_pass_and_one_more_fails) {
    argument_list exact{std::string(98, 'a'), std::string(100, 'b')};  // 99 + 101
    EXPECT_EQ(to_string(exact).size(), 200u);

    argument_list over{std::string(98, 'a'), std::string(101, 'b')};
    EXPECT_THROW(to_string(over), range_error);
    EXPECT_THROW(to_string(argument_list(201, std::string())), range_error);
    EXPECT_EQ(to_string(argument_list(200, std::string())).size(), 200u);
}

TEST(return_code, failed_start_and_negative_codes_count_as_four) {
    EXPECT_EQ(return_code(0), 0);
    EXPECT_EQ(return_code(3), 3);
    EXPECT_EQ(return_code(255), 255);
    EXPECT_EQ(return_code(0x7FFFFFFF), 0x7FFFFFFF);
    EXPECT_EQ(return_code(-1), 4);
    EXPECT_EQ(return_code(0xC0000005), 4);
}

struct crash_case {
    std::int64_t raw;
    std::string line;  // "" for none
};

void PrintTo(const crash_case& c, std::ostream* os) { *os << std::hex << "0x" << c.raw; }

class crash_notice_line : public ::testing::TestWithParam<crash_case> {};

TEST_P(crash_notice_line, names_each_windows_status_of_0x80000000_or_more) {
    const crash_case& c = GetParam();
    const std::string expected = c.line.empty() ? "" : "resweld: gnatlink ended with code " + c.line + "\n";
    EXPECT_EQ(crash_notice("gnatlink", c.raw), expected);
}

INSTANTIATE_TEST_SUITE_P(
    codes, crash_notice_line,
    ::testing::Values(
        // Exceptions that a debugger would have caught: __debugbreak(), a trap flag.
        crash_case{0x80000001, "0x80000001 (guard page violation)"},
        crash_case{0x80000002, "0x80000002 (datatype misalignment)"},
        crash_case{0x80000003, "0x80000003 (breakpoint)"},
        crash_case{0x80000004, "0x80000004 (single step)"},
        crash_case{0x80000000, "0x80000000"},
        crash_case{0xBFFFFFFF, "0xBFFFFFFF"},
        crash_case{0xC0000005, "0xC0000005 (access violation)"},
        crash_case{0xC0000094, "0xC0000094 (integer division by zero)"},
        crash_case{0xC00000FD, "0xC00000FD (stack overflow)"},
        crash_case{0xC0000135, "0xC0000135 (DLL not found)"},
        crash_case{0xC000013A, "0xC000013A (Ctrl-C)"},
        crash_case{0xC0000409, "0xC0000409 (stack buffer overrun)"},
        crash_case{0xE06D7363, "0xE06D7363 (C++ exception)"},
        crash_case{0xC0000000, "0xC0000000"},
        crash_case{0xFFFFFFFF, "0xFFFFFFFF"},
        // Codes and failed starts: no line.
        crash_case{0, ""}, crash_case{1, ""}, crash_case{4, ""}, crash_case{134, ""},
        crash_case{-1, ""}, crash_case{0x7FFFFFFF, ""}, crash_case{0x100000000, ""}),
    [](const auto& info) {
        const auto raw = static_cast<unsigned long long>(info.param.raw);
        char name[24];
        std::snprintf(name, sizeof name, raw >= 0x80000000 ? "x%llX" : "code_%llu", raw);
        return info.param.raw < 0 ? std::string("failed_start") : std::string(name);
    });

TEST(crash_notice, names_the_program) {
    EXPECT_EQ(crash_notice("res2coff", 0xFFFFFFFF),
              "resweld: res2coff ended with code 0xFFFFFFFF\n");
}

class runner : public test::sandbox {};

TEST_F(runner, stores_every_return_code_and_raises_for_nonzero) {
    install_double("tool");
    run_context context;
    context.status = 7;
    run("tool", {"x"}, context);
    EXPECT_EQ(context.status, 0);

    env("DOUBLE_EXIT_tool", "2");
    try {
        run("tool", {}, context);
        FAIL() << "no run_error";
    } catch (const run_error& e) {
        EXPECT_EQ(e.full_name(), "RESWELD.RUN_ERROR");
        EXPECT_EQ(e.message(), "return code= 2");
    }
    EXPECT_EQ(context.status, 2);
    EXPECT_EQ(runs(), (std::vector<std::string>{"tool [x]", "tool"}));
}

TEST_F(runner, program_not_on_the_path_returns_four) {
    run_context context;
    try {
        run("no-such-tool", {}, context);
        FAIL() << "no run_error";
    } catch (const run_error& e) {
        EXPECT_EQ(e.message(), "return code= 4");
    }
    EXPECT_EQ(context.status, 4);
}

TEST_F(runner, over_long_line_starts_nothing_and_keeps_status) {
    install_double("tool");
    run_context context;
    context.status = 9;
    EXPECT_THROW(run("tool", {std::string(200, 'x')}, context), range_error);
    EXPECT_EQ(context.status, 9);
    EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace resweld
