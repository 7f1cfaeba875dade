// The built tool on Windows: text-mode output byte for byte, a broken
// standard output, wildcard expansion of its own command line, names
// outside the ANSI code page, and the exit codes of Windows children.
#include <windows.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace resweld {
namespace {

namespace fs = test::fs;

class windows_tool : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        install_double("gnatlink");
    }
};

TEST_F(windows_tool, output_is_text_mode_so_each_line_feed_becomes_cr_lf) {
    env("DOUBLE_EXIT_gnatlink", "5");
    test::process_result r = resweld({"a b"}, dir / "out.txt");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(test::read_file(dir / "out.txt"),
              "gnatlink a b\r\nException name: RESWELD.RUN_ERROR\r\r\n"
              "Message: return code= 5\r\r\n\r\n");
}

// A crash counts as 4 and is named on standard error; a child ended by
// Ctrl-C ends the tool with the same code after the same report.
TEST_F(windows_tool, a_code_of_0x80000000_or_more_counts_as_4_and_is_named_on_stderr) {
    struct {
        const char* code;
        const char* line;
        DWORD status;
    } const cases[] = {
        {"0xC0000005", "0xC0000005 (access violation)", 4},
        {"0x80000003", "0x80000003 (breakpoint)", 4},
        {"0x80000004", "0x80000004 (single step)", 4},
        {"0xC000013A", "0xC000013A (Ctrl-C)", STATUS_CONTROL_C_EXIT},
    };
    for (const auto& c : cases) {
        env("DOUBLE_EXIT_gnatlink", c.code);
        test::process_result r = resweld({"-o", "x"});
        EXPECT_EQ(r.out,
                  "gnatlink -o x\nException name: RESWELD.RUN_ERROR\r\nMessage: return code= 4\r\n\n");
        EXPECT_EQ(r.err, std::string("resweld: gnatlink ended with code ") + c.line + "\r\n");
        EXPECT_EQ(static_cast<DWORD>(r.status), c.status) << c.code;
    }
}

TEST_F(windows_tool, an_ordinary_failure_writes_nothing_on_stderr) {
    env("DOUBLE_EXIT_gnatlink", "3");
    test::process_result r = resweld({"-o", "x"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "");
}

// In UTF-8, as the tests pass arguments: Omega and omega, which code page
// 1252 lacks (its start-up conversion makes "Out.exe" of the first).
const std::string omega_dir = "\xce\xa9mega";
const std::string omega_ali = "\xcf\x89x.ali";
const std::string omega_out = "\xce\xa9ut.exe";

// A main unit hello, whose binder file names its resource script, in a
// folder Omega, with its ALI file named omega-x.ali; gnatlink logs its
// wide command line.
class unicode_names : public windows_tool {
protected:
    void SetUp() override {
        windows_tool::SetUp();
        install_double("rcl");
        work = dir / fs::u8path(omega_dir);
        fs::create_directory(work);
        test::write_file(work / fs::u8path(omega_ali), "U hello%b\thello.adb\n");
        test::write_file(work / "b~hello.adb", binder_text);
        test::write_file(work / "hello.rc", "1 ICON hello.ico\n");
        env("DOUBLE_WIDE_LOG", (dir / "wide.log").string());
        env("DOUBLE_NOWRITE_gnatlink", "1");
    }

    // Either every name arrived exactly, or the tool refused them with
    // status 1 before it ran or wrote anything; never a changed name.
    // Returns whether it ran.
    bool exact_or_refused(const test::process_result& r, const std::vector<std::string>& args) {
        std::string line = "gnatlink";
        for (const std::string& arg : args) line += " " + arg;
        if (r.status == 0) {
            EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\n" + line + "\n");
            EXPECT_EQ(test::read_file(dir / "wide.log"), "rcl -i hello.rc -o hello.rbj\n" + line + "\n");
            EXPECT_EQ(test::read_file(work / "b~hello.adb"), "pragma Linker_Options (\"hello.rbj\");\n");
            return true;
        }
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out.rfind("Err:Exception name: RESWELD.USE_ERROR\r\nMessage: argument ", 0), 0u)
            << r.out;
        EXPECT_FALSE(fs::exists(dir / "wide.log"));
        EXPECT_TRUE(runs().empty());
        EXPECT_EQ(test::read_file(work / "b~hello.adb"), binder_text);
        return false;
    }

    const std::string binder_text = "pragma Linker_Options (\"hello.rc\");\n";
    fs::path work;
};

// The manifest gives resweld.exe the UTF-8 code page, as Windows 10 1903
// and later and wine do: every character arrives.
TEST_F(unicode_names, reach_gnatlink_exactly_under_the_manifest) {
    std::vector<std::string> args{omega_ali, "-o", omega_out};
    test::process_result r = test::run_process(RESWELD_TOOL, args, work);
    EXPECT_TRUE(exact_or_refused(r, args)) << "refused: " << r.out;
}

// Without it the code page is 1252, which lacks them: the tool refuses
// the names instead of running with changed ones.
TEST_F(unicode_names, are_refused_in_a_code_page_that_lacks_them) {
    std::vector<std::string> args{"-o", omega_out, omega_ali};
    test::process_result r = test::run_process(RESWELD_ANSI_TOOL, args, work);
    if (GetACP() == CP_UTF8) {
        EXPECT_TRUE(exact_or_refused(r, args));
    } else {
        EXPECT_FALSE(exact_or_refused(r, args));
        EXPECT_EQ(r.out, "Err:Exception name: RESWELD.USE_ERROR\r\nMessage: argument 2, \"" +
                             omega_out + "\", cannot be taken as typed: code page " +
                             std::to_string(GetACP()) + " cannot hold all its characters\r\n\n");
    }
}

TEST_F(unicode_names, a_wildcard_match_the_code_page_lacks_is_refused_too) {
    test::process_result r = test::run_process(RESWELD_ANSI_TOOL, {"*.ali"}, work);
    if (GetACP() == CP_UTF8) {
        EXPECT_TRUE(exact_or_refused(r, {omega_ali}));
    } else {
        EXPECT_FALSE(exact_or_refused(r, {omega_ali}));
        EXPECT_NE(r.out.find("argument 1, \"*.ali\", matches \"" + omega_ali + "\""),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(windows_tool, wildcards_expanded_in_a_code_page_that_holds_the_names_are_taken) {
    test::write_file(dir / "a.o", "");
    test::write_file(dir / "b.o", "");
    test::process_result r = test::run_process(RESWELD_ANSI_TOOL, {"*.o", "-o", "x"}, dir);
    EXPECT_EQ(r.out, "gnatlink a.o b.o -o x\n");
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink [a.o] [b.o] [-o] [x]"});
    EXPECT_EQ(r.status, 0);
}

TEST_F(windows_tool, wildcards_in_its_arguments_arrive_expanded) {
    test::write_file(dir / "hello.ali", "U hello%b\thello.adb\n");
    test::write_file(dir / "b~hello.adb", "-- no resources\n");
    test::write_file(dir / "a.o", "");
    test::write_file(dir / "b.o", "");
    test::process_result r = resweld({"*.ali", "-o", "*.o", "none*.x"});
    EXPECT_EQ(r.out, "gnatlink hello.ali -o a.o b.o none*.x\n");
    EXPECT_EQ(runs(),
              std::vector<std::string>{"gnatlink [hello.ali] [-o] [a.o] [b.o] [none*.x]"});
    EXPECT_EQ(r.status, 0);
}

// ".\\" names the working directory; "res\\" another one.
TEST_F(windows_tool, backslash_directories_in_references) {
    install_double("rcl");
    install_double("res2coff");
    test::write_file(dir / "hello.ali", "U hello%b\thello.adb\n");
    test::write_file(dir / "b~hello.adb", "   --   .\\hello.rc\r\n   --   res\\hello.res\r\n");
    test::write_file(dir / "hello.rc", "script\n");
    fs::create_directory(dir / "res");
    test::write_file(dir / "res" / "hello.rc", "script\n");
    test::process_result r = resweld({"hello.ali"});
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\n"
                     "rcl -i res\\hello.rc -r res\\hello.res\n"
                     "res2coff -i res\\hello.res -o res\\hello.rbj\n"
                     "gnatlink hello.ali\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"),
              "   --   .\\hello.rbj\r\n   --   res\\hello.rbj\r\n");
    EXPECT_TRUE(fs::exists(dir / "res" / "hello.rbj"));
}

TEST_F(windows_tool, a_batch_gnatlink_refused_an_argument_ends_with_err) {
    fs::remove(bin / "gnatlink.exe");
    test::write_file(bin / "gnatlink.cmd", "@exit /b 0\r\n");
    test::process_result r = resweld({"a&b"});
    EXPECT_EQ(r.out.rfind("gnatlink a&b\nErr:Exception name: RESWELD.USE_ERROR\r\nMessage: ", 0),
              0u)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(windows_tool, closed_pipe_gives_the_notice_on_stderr_and_status_1) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherited, 0));
    ASSERT_TRUE(CreatePipe(&err_read, &err_write, &inherited, 0));
    CloseHandle(out_read);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

    std::string line = "resweld -o x";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessA(RESWELD_TOOL, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                               dir.string().c_str(), &startup, &child));
    CloseHandle(child.hThread);
    CloseHandle(out_write);
    CloseHandle(err_write);

    std::string err;
    char buffer[512];
    DWORD n = 0;
    while (ReadFile(err_read, buffer, sizeof buffer, &n, nullptr) && n > 0) err.append(buffer, n);
    CloseHandle(err_read);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);

    EXPECT_EQ(code, 1u);
    EXPECT_EQ(err.rfind("\r\nraised RESWELD.DEVICE_ERROR : cannot write to standard output", 0),
              0u)
        << err;
    EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace resweld
