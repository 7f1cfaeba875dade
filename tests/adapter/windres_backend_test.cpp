/*
 * Checks two sets of decisions made around a windres run. The text windres prints about its
 * version yields a windres_backend, and an argument line yields the target, the preprocessor
 * candidates and the arguments that llvm-windres's preprocessor gets. Separately,
 * take_depfile_request strips the dependency file options from a line planned by plan_job, and
 * give_back restores them from the request, so the taking has to come first.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "1_plan_depfile_request.h"
#include "5_backend_windres.h"
#include "1_plan_job.h"

namespace resweld::adapter {
namespace {

// The version line is the text before the first line end, without its carriage return. The major
// version comes from the number after "LLVM version": 14.0.6 gives 14 and 19.1.7 gives 19, while
// GNU's 2.40 leaves it 0. Of the two llvm-windres rows with a version, 14 expects
// runs_named_preprocessor to be false and 19 expects true, so the major version decides, not the
// tool's name.
TEST(windres_backend, is_told_by_the_version_text) {
    struct version_case {
        std::string text;
        std::string line;
        int llvm_major;
        bool runs_named;
    };
    const version_case cases[] = {
        {"GNU windres (GNU Binutils) 2.40\nCopyright (C) 2023\n", "GNU windres (GNU Binutils) 2.40",
         0, true},
        {"llvm-windres, compatible with GNU windres\nDebian LLVM version 14.0.6\n  Optimized build.\n",
         "llvm-windres, compatible with GNU windres", 14, false},
        {"llvm-windres, compatible with GNU windres\r\nLLVM version 19.1.7\r\n",
         "llvm-windres, compatible with GNU windres", 19, true},
        // An llvm-windres that gives no version is taken for GNU windres.
        {"llvm-windres, compatible with GNU windres\n", "llvm-windres, compatible with GNU windres",
         0, true},
        {"", "", 0, true},
    };
    for (const version_case& c : cases) {
        const windres_backend backend = backend_of_version(c.text);
        EXPECT_EQ(backend.version_line, c.line) << c.text;
        EXPECT_EQ(backend.llvm_major, c.llvm_major) << c.text;
        EXPECT_EQ(backend.runs_named_preprocessor(), c.runs_named) << c.text;
    }
}

TEST(windres_backend, hands_llvm_windres_14s_preprocessor_what_it_would) {
    const argument_list line = {"-I",         "inc",     "--include-dir=x\\\"y", "-DA=\\\"x y\\\"",
                                "--define",   "B=a\\qb", "-U",                    "C",
                                "-i",         "app.rc",  "--preprocessor-arg=-DE=\\\"z\\\"",
                                "-O",         "coff",    "-F",                    "pe-i386",
                                "-o",         "app.o",   "--preprocessor-arg",    "-DF"};
    // Both spellings of the include directory come out as -I with a separate value, and the input,
    // output and format options are dropped. A backslash is removed from definitions and
    // preprocessor arguments but not from the directory: a\qb becomes aqb, while x\"y stays as
    // written.
    EXPECT_EQ(llvm_preprocessor_arguments(line),
              (argument_list{"-I", "inc", "-I", "x\\\"y", "-D", "A=\"x y\"", "-D", "B=aqb", "-U",
                             "C", "-DE=\"z\"", "-DF"}));
    // The target follows the -F or --target format: pe-i386 gives the i686 triple, pe-x86-64 the
    // x86_64 one. Without either option the answer is x86_64.
    EXPECT_EQ(llvm_target(line), "i686-w64-mingw32");
    EXPECT_EQ(llvm_target({"-i", "app.rc", "-o", "app.o"}), "x86_64-w64-mingw32");
    EXPECT_EQ(llvm_target({"--target=pe-x86-64"}), "x86_64-w64-mingw32");
    // Order matters, as these are candidates from most to least specific: the target's own clang
    // beside llvm-windres, then the versioned and plain ones there, and last a bare name left to
    // the search path. Version 14 gets the bare name alone.
    EXPECT_EQ(llvm_preprocessors("/opt/llvm/bin/llvm-windres", 19, "x86_64-w64-mingw32"),
              (std::vector<std::string>{"/opt/llvm/bin/x86_64-w64-mingw32-clang",
                                        "/opt/llvm/bin/clang-19", "/opt/llvm/bin/clang",
                                        "/opt/llvm/bin/clang-cl", "clang"}));
    EXPECT_EQ(llvm_preprocessors("/opt/llvm/bin/llvm-windres", 14, "x86_64-w64-mingw32"),
              (std::vector<std::string>{"clang"}));
}

TEST(depfile_request, is_taken_out_of_the_line_in_each_form_build_tools_write) {
    struct request_case {
        argument_list args;
        // Empty when no request is expected. A request takes -MD or -MMD together with an -MF that
        // has a value; either one alone leaves the line untouched, and the row's target and left
        // are then not compared.
        std::optional<std::string> file;
        std::string target;
        argument_list left;
    };
    const request_case cases[] = {
        // Meson's.
        {{"-Iinc", "app.rc", "app_res.o", "--preprocessor-arg=-MD", "--preprocessor-arg=-MQapp_res.o",
          "--preprocessor-arg=-MFapp_res.o.d"},
         "app_res.o.d", "app_res.o", {"-Iinc", "app.rc", "app_res.o"}},
        // ReactOS's and CMake's, before the input.
        {{"-O", "coff", "--preprocessor-arg=-MMD", "--preprocessor-arg=-MF",
          "--preprocessor-arg=dir/app.rc.res.d", "--preprocessor-arg=-MT",
          "--preprocessor-arg=dir/app.rc.res", "-DX", "app.rc", "dir/app.rc.res"},
         "dir/app.rc.res.d", "dir/app.rc.res", {"-O", "coff", "-DX", "app.rc", "dir/app.rc.res"}},
        // Separate values, -MP, and no target: windres's output.
        {{"--preprocessor-arg", "-MMD", "--preprocessor-arg", "-MP", "--preprocessor-arg", "-MFa.d",
          "--preprocessor-arg=-DKEEP", "-i", "a.rc", "-o", "a.o"},
         "a.d", "a.o", {"--preprocessor-arg=-DKEEP", "-i", "a.rc", "-o", "a.o"}},
        // Two targets, as gcc joins them.
        {{"--preprocessor-arg=-MD", "--preprocessor-arg=-MTa.o", "--preprocessor-arg=-MTb.o",
          "--preprocessor-arg=-MFa.d", "a.rc", "a.o"},
         "a.d", "a.o b.o", {"a.rc", "a.o"}},
        // No dependency file asked for: the line stays as it is.
        {{"--preprocessor-arg=-MFa.d", "a.rc", "a.o"}, std::nullopt, "", {}},
        {{"--preprocessor-arg=-MD", "a.rc", "a.o"}, std::nullopt, "", {}},
        {{"--preprocessor-arg=-MD", "a.rc", "a.o", "--preprocessor-arg=-MF"}, std::nullopt, "", {}},
    };
    for (const request_case& c : cases) {
        std::optional<compile_job> job = plan_job("resweld-windres", c.args);
        ASSERT_TRUE(job) << c.args.size();
        // Kept from before the request is taken out, because take_depfile_request edits the job in
        // place and the later comparisons need the full line.
        const compile_job before = *job;
        const std::optional<depfile_request> request = take_depfile_request(*job);
        // Stops the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(request.has_value(), c.file.has_value()) << c.args[0];
        if (!request) {
            EXPECT_EQ(job->line.arguments(), before.line.arguments());
            continue;
        }
        EXPECT_EQ(request->file, *c.file);
        EXPECT_EQ(request->target, c.target);
        // gcc lists system headers too for -MD.
        const bool md = std::find(c.args.begin(), c.args.end(), "--preprocessor-arg=-MD") != c.args.end();
        EXPECT_EQ(request->system_headers, md);
        EXPECT_EQ(job->line.arguments(), c.left);
        // Given back into the line as it stands: a copy of the script in
        // the input's place and its code page at the end (a UTF-16
        // script's) stay.
        compile_job copied = *job;
        copied.line.input = "copy.rc";
        copied.line.added = {"-c", "65001"};
        // The options must return to their old positions, not just to the line: in the second case
        // they stood between "coff" and "-DX".
        give_back(*job, *request);
        EXPECT_EQ(job->line.arguments(), before.line.arguments());
        give_back(copied, *request);
        // Built from the untouched line, so the restored options must fit around a changed input
        // and added arguments alike.
        compile_line want = before.line;
        want.input = "copy.rc";
        want.added = {"-c", "65001"};
        EXPECT_EQ(copied.line.arguments(), want.arguments());
    }
}

}  // namespace
}  // namespace resweld::adapter
