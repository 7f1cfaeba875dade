#pragma once

// Helpers the tests share: a fresh working directory per test, exact file
// times, test doubles on PATH, and running the built tool as a process.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace resweld::test {

namespace fs = std::filesystem;

// Platform services for the tests (support_posix.cpp / support_win32.cpp).
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
void set_stamp(const fs::path& file, std::int64_t seconds);
char path_list_separator();
// The system's words for a program that is nowhere on PATH, as a start
// failure's line gives them.
std::string no_such_program_reason();

// A message of one line, less its line end (CR LF on Windows); the line end
// missing or a second line shows as a leftover line feed or "<no line end>".
std::string message_line(std::string text);

struct process_result {
    // Standard output as text: byte for byte on POSIX; on Windows read back
    // in text mode, each CR LF as LF.
    std::string out;
    std::string err;
    int status;
};
// Runs `program` with `args` in `dir`, the environment inherited, and
// collects its standard output and error; with `stdout_file` standard
// output goes to that file instead. On Windows the arguments are taken as
// UTF-8 and the child gets them in its wide command line.
process_result run_process(const fs::path& program, const std::vector<std::string>& args,
                           const fs::path& dir, const fs::path& stdout_file = {});

std::string read_file(const fs::path& file);
void write_file(const fs::path& file, const std::string& bytes);

// Each test runs in a fresh directory that is also the working directory,
// with a bin/ directory of doubles as the whole PATH and a log of their runs.
// Returns once the file system's clock in `dir` has passed the change time
// of every file written there so far: a compile that starts then takes none
// of them as changed while it ran. Change times are real time, which no
// test can set back.
void let_the_clock_pass(const fs::path& dir);

class sandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the test double as `name` in bin/.
    void install_double(const std::string& name);
    // Writes `text` to `file` in the sandbox, last written at `stamp`.
    void place(const std::string& file, const std::string& text, std::int64_t stamp) const;
    // Lines the doubles logged so far, one per run.
    std::vector<std::string> runs() const;
    // The same, less the two arguments that make the windres adapter the
    // preprocessor of a windres it runs ("[--preprocessor=...]
    // [--preprocessor-arg=--resweld-preprocessor=...]", and a
    // "[--use-temp-file]" after them), where a line has them,
    // less the adapter's "PROGRAM [--version]", which tells it which
    // windres it runs, and with the output as the line named it where
    // windres was given the scratch file beside it that takes its place
    // ("a.o.resweld-Ab12Cd/a.o").
    std::vector<std::string> windres_runs() const;
    // Runs the built resweld in the sandbox.
    process_result resweld(const std::vector<std::string>& args,
                           const fs::path& stdout_file = {}) const;

    fs::path dir;
    fs::path bin;

private:
    fs::path old_cwd_;
    std::string old_path_;
    std::vector<std::string> vars_;

protected:
    // Sets a variable for this test only.
    void env(const std::string& name, const std::string& value);
};

}  // namespace resweld::test
