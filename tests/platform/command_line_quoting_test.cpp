/*
 * Checks how an argument list becomes a Windows command line and which files a program name stands
 * for. Quoting is first compared as text; then the same table of arguments is sent through a real
 * child process, whose log must show them unchanged. Batch files go through cmd.exe, which has its
 * own special characters, so they get stricter quoting, and arguments that quoting cannot protect
 * are refused. The last part lists, in order, the candidate files for a program name and a PATH
 * value, without touching the disk.
 */
#include <string>
#include <vector>

#include "runner.h"
#include "command_line_quoting.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

namespace win32 = platform::win32;

// The quoted text has quotes only where they are needed: for an empty argument, a blank, tab, line
// feed or vertical tab, or a quote inside.
struct quote_case {
    std::string arg;
    std::string quoted;
};

// The brackets make an empty argument, or one ending in a blank, visible in a failure report.
void PrintTo(const quote_case& c, std::ostream* os) { *os << "[" << c.arg << "]"; }

// Each argument as the Microsoft C runtime must read it back.
const std::vector<quote_case> quote_cases = {
    {"plain", "plain"},
    {"", R"("")"},
    {"a b", R"("a b")"},
    {"tab\there", "\"tab\there\""},
    {"line\nfeed", "\"line\nfeed\""},
    {"vertical\vtab", "\"vertical\vtab\""},
    {R"(tail\)", R"(tail\)"},
    {R"(a\\b)", R"(a\\b)"},
    {R"(x"y)", R"("x\"y")"},
    {R"(")", R"("\"")"},
    {R"(a\"b)", R"("a\\\"b")"},
    {R"(a\\"b)", R"("a\\\\\"b")"},
    {R"("quoted")", R"("\"quoted\"")"},
    {R"(C:\Program Files\x\)", R"("C:\Program Files\x\\")"},
    {R"(two blanks\\)", R"("two blanks\\\\")"},
    {R"(\\server\share dir)", R"("\\server\share dir")"},
    {"*.ali", "*.ali"},
};

class quoting : public ::testing::TestWithParam<quote_case> {};

TEST_P(quoting, gives_each_element_back_unchanged) {
    EXPECT_EQ(win32::quote_argument(GetParam().arg), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(elements, quoting, ::testing::ValuesIn(quote_cases));

TEST(command_line, quotes_the_program_name_too_and_joins_by_one_blank) {
    EXPECT_EQ(win32::command_line("gnatlink", {}), "gnatlink");
    EXPECT_EQ(win32::command_line("gnatlink", {"", "a b", "-o"}), R"(gnatlink "" "a b" -o)");
    EXPECT_EQ(win32::command_line("my tool", {"x"}), R"("my tool" x)");
}

class child_arguments : public test::sandbox {};

// This sends the whole quoting table through one real start, so an entry added to quote_cases
// needs its logged form added to the expected line as well. The last argument shows that a
// wildcard reaches the child unexpanded.
TEST_F(child_arguments, arrive_exactly_as_sent) {
    install_double("tool");
    argument_list args;
    for (const quote_case& c : quote_cases) args.push_back(c.arg);
    run_context context;
    run("tool", args, context);
    // As the double logs them: each in brackets, with \ and ] escaped by a
    // backslash and a line feed as \n.
    const std::string expected = std::string("tool [plain] [] [a b] [tab\there] [line\\nfeed] ") +
                                 "[vertical\vtab] " +
                                 R"([tail\\] [a\\\\b] [x"y] ["] [a\\"b] [a\\\\"b] ["quoted"] )" +
                                 R"([C:\\Program Files\\x\\] [two blanks\\\\] )" +
                                 R"([\\\\server\\share dir] [*.ali])";
    EXPECT_EQ(runs(), std::vector<std::string>{expected});
}

const std::string shell = R"(C:\Windows\system32\cmd.exe)";
const std::string batch = R"(C:\bin\tool.cmd)";

TEST(batch_command_line, runs_the_batch_file_through_cmd_with_separators_quoted) {
    // With /s, cmd strips the first and the last quote after /c and keeps the rest, so the whole
    // command gets an outer pair around the quoted batch file name. /d keeps AutoRun commands from
    // the registry from running first.
    EXPECT_EQ(win32::batch_command_line(shell, batch, {}),
              R"(C:\Windows\system32\cmd.exe /d /s /c ""C:\bin\tool.cmd"")");
    EXPECT_EQ(win32::batch_command_line(R"(C:\Program Files\cmd.exe)", batch, {"-o", "x.exe"}),
              R"("C:\Program Files\cmd.exe" /d /s /c ""C:\bin\tool.cmd" -o x.exe")");
    // Comma, equals sign, semicolon and parentheses get quotes here, though the plain rules leave
    // them bare, because cmd and batch parameters split or group at them. The last argument,
    // tail\, stays unquoted; the quote after it is the outer one that cmd strips. The x in the raw
    // string's delimiter is needed since the text itself contains a parenthesis followed by a
    // quote.
    EXPECT_EQ(
        win32::batch_command_line(shell, batch,
                                  {"", "a b", "t\tb", "x,y", "k=v", "s;t", "(p)", R"(C:\P F\)",
                                   R"(tail\)"}),
        shell + R"( /d /s /c ""C:\bin\tool.cmd" "" "a b" ")" + "t\tb" +
            R"x(" "x,y" "k=v" "s;t" "(p)" "C:\P F\\" tail\")x");
}

TEST(batch_command_line, refuses_what_cmd_would_interpret) {
    // Each bad argument stands behind a harmless one, so checking only the first would not pass.
    for (const std::string arg : {"100%", "hi!", "a^b", "a&b", "a|b", "a<b", "a>b", "q\"x",
                                  "line\nfeed", "cr\rhere"}) {
        EXPECT_THROW(win32::batch_command_line(shell, batch, {"ok", arg}), use_error) << arg;
    }
    // The batch file's own path is held to the same rule as the arguments.
    EXPECT_THROW(win32::batch_command_line(shell, R"(C:\100%\tool.bat)", {}), use_error);
    try {
        win32::batch_command_line(shell, batch, {"a&b"});
        FAIL() << "no use_error";
    } catch (const use_error& e) {
        EXPECT_NE(e.message().find("a&b"), std::string::npos) << e.message();
        // The message must name both the argument and the batch file it was meant for.
        EXPECT_NE(e.message().find(batch), std::string::npos) << e.message();
    }
}

TEST(batch_file, is_named_by_its_extension_in_any_case) {
    EXPECT_TRUE(win32::is_batch_file(R"(C:\bin\tool.bat)"));
    EXPECT_TRUE(win32::is_batch_file("TOOL.CMD"));
    EXPECT_TRUE(win32::is_batch_file("x.Bat"));
    EXPECT_FALSE(win32::is_batch_file("tool.exe"));
    EXPECT_FALSE(win32::is_batch_file("tool.com"));
    // Without a dot there is no extension, and below, cmdx must not pass for cmd: the whole
    // extension has to match.
    EXPECT_FALSE(win32::is_batch_file("bat"));
    EXPECT_FALSE(win32::is_batch_file("tool.cmdx"));
}

// The expected list is complete and in order, so a missing, extra or misplaced candidate fails the
// case.
struct search_case {
    std::string name;
    std::string program;
    std::string path;
    std::vector<std::string> files;
};

void PrintTo(const search_case& c, std::ostream* os) { *os << c.name; }

class search : public ::testing::TestWithParam<search_case> {};

TEST_P(search, tries_the_working_directory_then_each_path_entry) {
    EXPECT_EQ(win32::search_order(GetParam().program, GetParam().path), GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    names, search,
    ::testing::Values(
        search_case{"no_path", "rc", "", {"rc.com", "rc.exe", "rc.bat", "rc.cmd"}},
        search_case{"extensions_in_runtime_order",
                    "rc",
                    R"(C:\a;;"C:\b c";D:\d\;E:/e/)",
                    {"rc.com", "rc.exe", "rc.bat", "rc.cmd",
                     R"(C:\a\rc.com)", R"(C:\a\rc.exe)", R"(C:\a\rc.bat)", R"(C:\a\rc.cmd)",
                     R"(C:\b c\rc.com)", R"(C:\b c\rc.exe)", R"(C:\b c\rc.bat)", R"(C:\b c\rc.cmd)",
                     R"(D:\d\rc.com)", R"(D:\d\rc.exe)", R"(D:\d\rc.bat)", R"(D:\d\rc.cmd)",
                     "E:/e/rc.com", "E:/e/rc.exe", "E:/e/rc.bat", "E:/e/rc.cmd"}},
        search_case{"extension_given", "rc.exe", R"(C:\a;C:\b)",
                    {"rc.exe", R"(C:\a\rc.exe)", R"(C:\b\rc.exe)"}},
        search_case{"dot_in_directory_only", R"(v1.2\rc)", R"(C:\a)",
                    {R"(v1.2\rc.com)", R"(v1.2\rc.exe)", R"(v1.2\rc.bat)", R"(v1.2\rc.cmd)"}},
        search_case{"directory_part_not_searched", "bin/rc.exe", R"(C:\a)", {"bin/rc.exe"}},
        search_case{"drive_not_searched", "C:rc.exe", R"(C:\a)", {"C:rc.exe"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resweld
