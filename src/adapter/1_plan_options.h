#pragma once

// windres's options, read as windres reads them (getopt_long: letters one
// at a time or run together, long names or any beginning that fits only
// one, a value in the same argument or the next, "--" ending the options,
// the other words anywhere), and @FILE as windres and its preprocessor
// read it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "argument_list.h"

namespace resweld::adapter {

// What the adapter does with an option, beyond passing it to windres.
enum class option_role {
    PASSED,
    INPUT,
    OUTPUT,
    // -fo FILE, an output named as Microsoft's rc names it.
    RC_OUTPUT,
    INPUT_FORMAT,
    OUTPUT_FORMAT,
    CODEPAGE,
    // The object format, which picks the target llvm-windres hands clang.
    TARGET,
    // Handed on to the preprocessor: where a depfile request stands, and
    // where the adapter hands itself the channel.
    PREPROCESSOR_ARG,
    // Whether windres starts its preprocessor without a shell.
    USE_TEMP_FILE,
    NO_USE_TEMP_FILE,
    // Also an input format, when the value names one and no directory.
    INCLUDE_DIR,
    // Taken out: the adapter stands there, and runs this one itself.
    PREPROCESSOR,
    // The adapter's own, taken out; no beginning of it stands for it.
    DEPFILE,
    // Help: windres compiles nothing.
    NO_COMPILE,
    // Its version: nor then.
    VERSION,
};

struct windres_option {
    // Empty for a letter alone.
    std::string_view long_name;
    // 0 for a long name alone.
    char letter;
    bool takes_value;
    // How windres hands the value to its preprocessor: after this switch
    // ("-I", "-D", "-U"), as it is (""), or not at all (nullptr).
    const char* to_preprocessor;
    option_role role;
};

// Every option windres knows, and --depfile.
const std::vector<windres_option>& windres_options();

// The entry of `role` (the first, for PASSED).
const windres_option& option_of(option_role role);

// The option of `role` as the adapter writes it: its letter and the value
// in two arguments, else "--NAME=VALUE" (or "--NAME") in one.
argument_list spelled(option_role role, const std::string& value = "");
// Its long name, "--NAME".
std::string long_spelling(option_role role);

// One option as it stands on a line.
struct option_use {
    const windres_option* option = nullptr;
    std::string value;
    // The arguments the option takes up, from `first`.
    std::size_t first = 0;
    std::size_t count = 1;
    // Where the value stands, and the text before it in that argument
    // ("--input=", "-vi", or nothing).
    std::size_t value_at = 0;
    std::string value_prefix;
};

// A line as windres reads it.
struct windres_line {
    std::vector<option_use> options;
    // Where the other words stand, in order.
    std::vector<std::size_t> words;
};

// Empty for a line windres refuses with its usage: an option it does not
// know, a beginning that fits more than one, a value missing or given to an
// option that takes none.
std::optional<windres_line> read_windres_line(const argument_list& args);

// The words of an option file as windres splits them: blanks (space, tab,
// line ends, vertical tab, form feed) separate them, single or double quotes
// keep blanks in a word and go, a backslash takes the next character as it
// is, anywhere; nothing after a NUL byte counts; a file of blanks alone has
// no words.
argument_list option_file_words(std::string_view text);

// What reading an option file found.
struct option_file {
    enum { LEFT_AS_IS, READ, DIRECTORY } state = LEFT_AS_IS;
    std::string text;
};
using option_file_reader = std::function<option_file(const std::string& name)>;

// The files on disk: one that opens is read, a directory is one, anything
// else is left as is.
option_file read_option_file(const std::string& name);

// `args` with each @FILE in place of the words of FILE, those read again
// for @FILE of their own; an @FILE whose file does not open stays as it is.
// Empty where windres stops: an @FILE that is a directory, or more than
// 2,000 of them (a file that names itself).
std::optional<argument_list> expand_option_files(const argument_list& args,
                                                 const option_file_reader& read = read_option_file);

}  // namespace resweld::adapter
