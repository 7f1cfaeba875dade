// How children are found and started on Windows: the search order of
// _spawnvp, batch files through cmd.exe, and exit codes kept whole.
#include <string>
#include <vector>

#include "runner.h"
#include "platform.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

namespace fs = test::fs;

enum file_kind {
    DOUBLE,   // the test double
    BROKEN,   // found, but not a program: starting it fails
    WRAPPER,  // a batch file that runs the double with its arguments
    EXIT_9,   // a batch file that only exits with 9
    FOLDER,   // a directory of that name
};

// The directory part of the name decides where the search meets the file: none for the working
// directory, bin or bin2 for the two PATH entries.
struct placed_file {
    std::string name;  // relative to the sandbox
    file_kind kind;
};

class windows_child : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        fs::create_directories(dir / "bin2");
        fs::create_directories(dir / "impl");
        // This copy lies outside the searched directories, so only a wrapper batch file, which
        // names it by its full path, can start it.
        fs::copy_file(RESWELD_TEST_DOUBLE, dir / "impl" / "tool.exe");
        // PATH is replaced, not extended, so a program called tool elsewhere on the machine cannot
        // be found.
        test::set_env("PATH", bin.string() + ";" + (dir / "bin2").string());
    }

    void place(const placed_file& file) {
        fs::path path = dir / file.name;
        switch (file.kind) {
            case DOUBLE: fs::copy_file(RESWELD_TEST_DOUBLE, path); break;
            case BROKEN: test::write_file(path, "not a program\r\n"); break;
            case WRAPPER:
                // %* hands on the arguments as the batch file received them, and the second line
                // returns the double's exit code as the batch file's own.
                test::write_file(path, "@\"" + (dir / "impl" / "tool.exe").string() +
                                           "\" %*\r\n@exit /b %errorlevel%\r\n");
                break;
            case EXIT_9: test::write_file(path, "@exit /b 9\r\n"); break;
            case FOLDER: fs::create_directories(path); break;
        }
    }
};

struct search_case {
    std::string name;
    std::vector<placed_file> files;
    // Not found and found but impossible to start both give 4; a program's own code, such as 9, is
    // kept.
    int code;  // what run() stores; 0 means the double ran
};

void PrintTo(const search_case& c, std::ostream* os) { *os << c.name; }

// The parameter comes through WithParamInterface because windows_child already brings the test
// base class, which TestWithParam would add a second time.
class search_order : public windows_child, public ::testing::WithParamInterface<search_case> {};

TEST_P(search_order, starts_the_first_file_spawnvp_would_find) {
    for (const placed_file& file : GetParam().files) place(file);
    const argument_list args{"a b", "", "-o"};
    run_context context;
    // A case that expects a code other than 0 ends in run_error, which is dropped here because the
    // status tells the outcome. Another exception still fails the test.
    try {
        run("tool", args, context);
    } catch (const run_error&) {
    }
    EXPECT_EQ(context.status, GetParam().code);
    if (GetParam().code == 0) {
        EXPECT_EQ(runs(), std::vector<std::string>{"tool [a b] [] [-o]"});
    } else {
        // An empty log shows that no double was started instead, such as the one in bin2 after the
        // broken file in bin.
        EXPECT_TRUE(runs().empty());
    }
}

// Where two files compete, the one that should lose would give itself away: a BROKEN file gives 4
// and an EXIT_9 file gives 9 instead of 0. In first_found_is_run_even_if_it_fails the roles are
// turned round: the broken file comes first, and the working double in bin2 must not rescue the
// run.
INSTANTIATE_TEST_SUITE_P(
    files, search_order,
    ::testing::Values(
        search_case{"exe", {{"bin/tool.exe", DOUBLE}}, 0},
        search_case{"com", {{"bin/tool.com", DOUBLE}}, 0},
        search_case{"cmd", {{"bin/tool.cmd", WRAPPER}}, 0},
        search_case{"bat", {{"bin/tool.bat", WRAPPER}}, 0},
        search_case{"com_before_exe", {{"bin/tool.com", DOUBLE}, {"bin/tool.exe", BROKEN}}, 0},
        search_case{"exe_before_bat", {{"bin/tool.exe", DOUBLE}, {"bin/tool.bat", EXIT_9}}, 0},
        search_case{"bat_before_cmd", {{"bin/tool.bat", WRAPPER}, {"bin/tool.cmd", EXIT_9}}, 0},
        search_case{"bare_name_never_tried", {{"bin/tool", BROKEN}, {"bin/tool.exe", DOUBLE}}, 0},
        search_case{"working_directory_first", {{"tool.exe", DOUBLE}, {"bin/tool.exe", BROKEN}}, 0},
        search_case{"later_path_entry", {{"bin2/tool.exe", DOUBLE}}, 0},
        search_case{"directory_passed_over", {{"bin/tool.exe", FOLDER}, {"bin2/tool.exe", DOUBLE}}, 0},
        search_case{"first_found_is_run_even_if_it_fails",
                    {{"bin/tool.exe", BROKEN}, {"bin2/tool.exe", DOUBLE}}, 4},
        search_case{"batch_exit_code_kept", {{"bin/tool.cmd", EXIT_9}}, 9},
        search_case{"not_found", {}, 4}),
    [](const auto& info) { return info.param.name; });

TEST_F(windows_child, exit_codes_come_back_whole_and_unsigned) {
    place({"bin/tool.exe", DOUBLE});
    env("DOUBLE_EXIT_tool", "3");
    EXPECT_EQ(platform::spawn_and_wait("tool", {}).code, 3);
    env("DOUBLE_EXIT_tool", "0xC0000005");
    const platform::spawn_result crashed = platform::spawn_and_wait("tool", {});
    // As a signed 32-bit number this code would be -1073741819; the wider type keeps it as
    // 3221225477. That leaves -1 free to mean that nothing was started, as for the absent program
    // below, where the reason is filled in.
    EXPECT_EQ(crashed.code, std::int64_t{0xC0000005});
    EXPECT_EQ(crashed.reason, "");
    const platform::spawn_result absent = platform::spawn_and_wait("absent", {});
    EXPECT_EQ(absent.code, -1);
    EXPECT_EQ(absent.reason, test::no_such_program_reason());

    run_context context;
    try {
        // The double is still set to exit with 0xC0000005. spawn_and_wait reports that code whole,
        // but run() turns it into 4, both in the message and in the status.
        run("tool", {}, context);
        FAIL() << "no run_error";
    } catch (const run_error& e) {
        EXPECT_EQ(e.message(), "return code= 4");
    }
    EXPECT_EQ(context.status, 4);
}

// The list mixes what the C runtime splits at with what cmd splits at, since the arguments pass
// through cmd, the batch file's %* and the double's own start-up code.
TEST_F(windows_child, batch_file_receives_every_argument_as_sent) {
    place({"bin/tool.cmd", WRAPPER});
    const argument_list args{"", "a b", "tab\there", "x,y", "k=v", "s;t", "(p)",
                             R"(C:\Program Files\x\)", R"(tail\)", "*.ali"};
    run_context context;
    run("tool", args, context);
    EXPECT_EQ(runs(), std::vector<std::string>{"tool [] [a b] [tab\there] " +
                                               std::string(R"([x,y] [k=v] [s;t] [(p)] )") +
                                               R"([C:\\Program Files\\x\\] [tail\\] [*.ali])"});

    // The double's code has to come back through the wrapper and cmd before run() sees it.
    env("DOUBLE_EXIT_tool", "3");
    EXPECT_THROW(run("tool", {"x"}, context), run_error);
    EXPECT_EQ(context.status, 3);
}

TEST_F(windows_child, batch_file_is_refused_an_argument_cmd_would_interpret) {
    place({"bin/tool.cmd", WRAPPER});
    run_context context;
    // A value that no outcome here would store, so finding it afterwards shows that the refusal
    // left the status alone.
    context.status = 7;
    try {
        run("tool", {"ok", "a&b"}, context);
        FAIL() << "no use_error";
    } catch (const use_error& e) {
        EXPECT_EQ(e.full_name(), "RESWELD.USE_ERROR");
        EXPECT_NE(e.message().find("a&b"), std::string::npos) << e.message();
    }
    EXPECT_EQ(context.status, 7);
    // The refusal comes before any start: not even the harmless first argument reached the double.
    EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace resweld
