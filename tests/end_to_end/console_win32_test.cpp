// The tool in a console of its own, as at a prompt: what the console shows
// of its lines, and a Ctrl-C pressed while gnatlink runs.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command_line_quoting.h"
#include "win32/console.h"
#include "support/support.h"

namespace resweld {
namespace {

namespace fs = test::fs;

struct console_case {
    std::string name;
    std::string text;
    unsigned code_page;
    std::wstring wide;
};

void PrintTo(const console_case& c, std::ostream* os) { *os << c.name; }

class console_text : public ::testing::TestWithParam<console_case> {};

TEST_P(console_text, is_the_text_in_utf16_with_cr_lf_line_ends) {
    const console_case& c = GetParam();
    EXPECT_TRUE(platform::win32::console_text(c.text, c.code_page) == c.wide);
}

INSTANTIATE_TEST_SUITE_P(
    conversions, console_text,
    ::testing::Values(
        console_case{"empty", "", CP_UTF8, L""},
        console_case{"echo_line", "gnatlink hello.ali\n", CP_UTF8, L"gnatlink hello.ali\r\n"},
        console_case{"report_line_ends_stay", "Message: x\r\n\n", CP_UTF8, L"Message: x\r\n\r\n"},
        console_case{"utf8_name", "C:\\Users\\Jos\xc3\xa9\\\xce\xa9.ali\n", CP_UTF8,
                     L"C:\\Users\\Jos\u00e9\\\u03a9.ali\r\n"},
        console_case{"beyond_the_basic_plane", "\xf0\x9f\x98\x80", CP_UTF8, L"\U0001F600"},
        console_case{"ansi_code_page", "Jos\xe9\n", 1252, L"Jos\u00e9\r\n"},
        console_case{"not_utf8", "a\xff" "b", CP_UTF8, L"a\ufffd" "b"}),
    [](const auto& info) { return info.param.name; });

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], n);
    return text;
}

// A word for sh, in single quotes.
std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

struct console_run {
    bool ran = false;
    std::string exit;    // "exit 0x..." as the helper saw it
    std::string screen;  // UTF-8, one line per console row
};

// The tool at a prompt through tests/console_child_win32.cpp. On Windows
// the helper gets a new console; wine has a real console only on a
// terminal, so under wine the helper runs in one that script(1) makes.
class in_a_console : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        install_double("gnatlink");
        loader_ = std::getenv("WINELOADER") ? std::getenv("WINELOADER") : "";
        if (!loader_.empty() &&
            GetFileAttributesA("Z:\\usr\\bin\\script") == INVALID_FILE_ATTRIBUTES) {
            GTEST_SKIP() << "under wine a console needs a terminal, and there is no script(1)";
        }
    }

    // Runs the tool (or `program`) with `args` and `settings` for its
    // children, pressing Ctrl-C once gnatlink is ready when `ctrl_c`; a
    // watchdog of 60 s.
    console_run run(const std::vector<std::string>& args,
                    const std::vector<std::string>& settings, bool ctrl_c,
                    const std::string& program = RESWELD_TOOL) {
        const fs::path commands = dir / "commands.txt";
        const fs::path result_file = dir / "result.txt";
        const fs::path ready = dir / "ready";
        std::string text = "env PATH=" + bin.string() + "\nenv DOUBLE_LOG=" +
                           (dir / "runs.log").string() + "\n";
        for (const std::string& setting : settings) text += "env " + setting + "\n";
        if (ctrl_c) {
            text += "env DOUBLE_WAIT_gnatlink=" + ready.string() + "\n";
            text += "ready " + ready.string() + "\n";
        }
        text += "run " + program + "\n";
        for (const std::string& arg : args) text += "arg " + arg + "\n";
        test::write_file(commands, text);

        console_run result;
        PROCESS_INFORMATION child{};
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (loader_.empty()) {
            std::wstring line = wide(platform::win32::command_line(
                RESWELD_CONSOLE_CHILD, {commands.string(), result_file.string()}));
            if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                                nullptr, dir.wstring().c_str(), &startup, &child)) {
                ADD_FAILURE() << "cannot start the console helper";
                return result;
            }
        } else {
            const std::string helper = shell_word(loader_) + " " + shell_word(RESWELD_CONSOLE_CHILD) +
                                       " " + shell_word(commands.string()) + " " +
                                       shell_word(result_file.string());
            const std::string shell = "SHELL=/bin/sh exec /usr/bin/script -qec " +
                                      shell_word(helper) + " /dev/null </dev/null >/dev/null 2>&1";
            std::wstring line = wide(platform::win32::command_line("/bin/sh", {"-c", shell}));
            // A program of the host: wine gives no handle to wait on.
            if (!CreateProcessW(L"Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &child)) {
                ADD_FAILURE() << "cannot start script(1)";
                return result;
            }
        }
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        for (int tenths = 0; !fs::exists(result_file); ++tenths) {
            if (tenths == 600) {
                ADD_FAILURE() << "no result after 60 s";
                return result;
            }
            Sleep(100);
        }
        const std::string all = test::read_file(result_file);
        const std::size_t end = all.find('\n');
        result.ran = true;
        result.exit = all.substr(0, end);
        result.screen = end == std::string::npos ? "" : all.substr(end + 1);
        return result;
    }

private:
    std::string loader_;
};

// The console gets characters, not bytes in a code page it does not use
// (437 under wine).
TEST_F(in_a_console, shows_the_echo_line_as_typed) {
    const std::string jose = "Jos\xc3\xa9";
    const std::string omega = "\xce\xa9mega";
    console_run r = run({"-o", jose, omega}, {}, false);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.exit, "exit 0x00000000");
    EXPECT_EQ(r.screen, "gnatlink -o " + jose + " " + omega + "\n");
}

// Standard error's lines name files and programs too.
TEST_F(in_a_console, shows_a_line_on_standard_error_as_typed) {
    const std::string jose = "Jos\xc3\xa9";
    const fs::path tool = bin / fs::u8path(jose + "-resweld.exe");
    fs::copy_file(fs::u8path(RESWELD_TOOL), tool);
    console_run r = run({"-o", "x"}, {}, false, tool.u8string());
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.exit, "exit 0x00000004");
    EXPECT_EQ(r.screen, jose + "-gnatlink -o x\nresweld: cannot start " + jose + "-gnatlink: " +
                            test::no_such_program_reason() +
                            "\nException name: RESWELD.RUN_ERROR\nMessage: return code= 4\n");
}

// Ctrl-C reaches gnatlink too; the tool waits for it and ends as it ended.
TEST_F(in_a_console, ctrl_c_caught_by_gnatlink_gives_its_code) {
    console_run r = run({"-o", "x"}, {"DOUBLE_TRAP_gnatlink=1"}, true);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.exit, "exit 0x00000003");
    EXPECT_EQ(r.screen, "gnatlink -o x\ninterrupted\nException name: RESWELD.RUN_ERROR\n"
                        "Message: return code= 3\n");
}

TEST_F(in_a_console, ctrl_c_that_ends_gnatlink_ends_the_tool_after_its_report) {
    console_run r = run({"-o", "x"}, {"DOUBLE_TRAP_gnatlink=ends"}, true);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.exit, "exit 0xC000013A");
    EXPECT_EQ(r.screen, "gnatlink -o x\nresweld: gnatlink ended with code 0xC000013A (Ctrl-C)\n"
                        "Exception name: RESWELD.RUN_ERROR\nMessage: return code= 4\n");
}

}  // namespace
}  // namespace resweld
