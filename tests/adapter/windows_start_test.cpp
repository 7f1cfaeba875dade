#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "2_stand_in_windows_start.h"

namespace resweld::adapter {
namespace {

struct start_case {
    const char* program;
    argument_list line;
    windows_start want;
};

// The shapes that cmd.exe breaks, and those it keeps, as GNU windres on
// Windows builds its line for them; the suite under a real windres.exe
// (tests/windows) compiles each.
TEST(windows_preprocessor_start, cmd_exe_where_it_keeps_the_line_and_the_temp_file_elsewhere) {
    using W = windows_start;
    const char* const plain = "C:\\rw\\bin\\rcl.exe";
    const char* const files = "C:\\Program Files\\resweld\\bin\\rcl.exe";
    const char* const x86 = "C:\\Program Files (x86)\\resweld\\bin\\rcl.exe";
    const start_case cases[] = {
        {plain, {"-i", "app.rc", "-o", "app.rbj"}, W::AS_IS},
        {plain, {"-i", "my app.rc", "-o", "app.rbj"}, W::AS_IS},
        {files, {"-i", "app.rc", "-o", "app.rbj"}, W::AS_IS},
        {files, {"-i", "a(1).rc", "-o", "app.rbj"}, W::AS_IS},
        // More than two quotes: cmd.exe drops the first and the last.
        {files, {"-i", "my app.rc", "-o", "app.rbj"}, W::ADD_TEMP_FILE},
        {files, {"-i", "a&b 100%.rc", "-o", "app.rbj"}, W::ADD_TEMP_FILE},
        {files, {"-i", "D:\\my res\\hello.rc", "-o", "app.rbj"}, W::ADD_TEMP_FILE},
        {files, {"--input=my app.rc", "-o", "app.rbj"}, W::ADD_TEMP_FILE},
        // Something of &<>()@^| between the quotes.
        {x86, {"-i", "app.rc", "-o", "app.rbj"}, W::ADD_TEMP_FILE},
        {"C:\\a&b\\rcl.exe", {"-i", "app.rc", "-o", "app.rbj"}, W::ADD_TEMP_FILE},
        {"C:\\x=1,2\\rcl.exe", {"-i", "app.rc", "-o", "app.rbj"}, W::ADD_TEMP_FILE},
        // Values that windres's own split would hand on otherwise than
        // cmd.exe and a program's start-up code, or that llvm-windres
        // reads otherwise with --use-temp-file: nothing starts the adapter.
        {x86, {"-DNAME=\"a\"", "-i", "app.rc", "-o", "a.o"}, W::NONE},
        {x86, {"-DNAME=a^b", "-i", "app.rc", "-o", "a.o"}, W::NONE},
        {x86, {"-DPATH=C:\\x", "-i", "app.rc", "-o", "a.o"}, W::NONE},
        {x86, {"--preprocessor-arg=-DX='y'", "-i", "app.rc", "-o", "a.o"}, W::NONE},
        // A blank or parenthesis splits and stays alike both ways, as does a
        // backslash of an -I directory.
        {x86, {"-DNAME=a(b) c", "-I", "C:\\my inc", "-i", "app.rc", "-o", "a.o"},
         W::ADD_TEMP_FILE},
        // A script beginning with a quote would be cut short by the split.
        {x86, {"-i", "'a'.rc", "-o", "a.o"}, W::NONE},
        {plain, {"-i", "'a'.rc", "-o", "a.o"}, W::AS_IS},
        // The line's own choice.
        {x86, {"--use-temp-file", "-i", "app.rc", "-o", "a.o"}, W::AS_IS},
        {x86, {"--use-temp-file", "--no-use-temp-file", "-i", "app.rc", "-o", "a.o"}, W::NONE},
        {plain, {"--no-use-temp-file", "-i", "app.rc", "-o", "a.o"}, W::AS_IS},
        // A quote in a handed value is a third one beside a quoted program.
        {files, {"-DNAME=\"a\"", "-i", "app.rc", "-o", "a.o"}, W::NONE},
        {plain, {"-DNAME=\"a\"", "-i", "app.rc", "-o", "a.o"}, W::AS_IS},
    };
    for (const start_case& c : cases) {
        const std::size_t input = std::find_if(c.line.begin(), c.line.end(), [](const std::string& a) {
                                      return a.find(".rc") != std::string::npos;
                                  }) - c.line.begin();
        std::string script = c.line[input];
        if (script.rfind("--input=", 0) == 0) script.erase(0, 8);
        EXPECT_EQ(windows_preprocessor_start(c.line, script, c.program, true), c.want)
            << c.program << " " << ::testing::PrintToString(c.line);
    }
}

TEST(windows_preprocessor_start, a_program_name_outside_windres_code_page_reaches_it_by_no_line) {
    EXPECT_EQ(windows_preprocessor_start({"-i", "app.rc", "-o", "a.o"}, "app.rc",
                                         "C:\\Users\\\xce\xa9\\rcl.exe", false),
              windows_start::NONE);
}

}  // namespace
}  // namespace resweld::adapter
