#pragma once

// The first stage of a compile: its command line read and the job
// planned. resweld-windres carries out the resource tools' command lines
// that resweld passes (the programs of tool_steps.h) with windres (GNU's,
// or llvm-windres), and, as resweld-windres, windres command lines of its
// own (gprbuild's WinRes compiler driver); after a compile it records what
// the compile read.

#include <optional>
#include <string>
#include <vector>

#include "1_plan_line.h"
#include "argument_list.h"

namespace resweld::adapter {

// The name the adapter was started under: the stem of `argv0`, lower case,
// so that rcl, /opt/x/rcl and RCL.EXE all give "rcl".
std::string tool_name(const std::string& argv0);

// Whether `name` (from tool_name()) is the driver's: resweld-windres, or a
// tool chain's prefixed one such as x86_64-w64-mingw32-resweld-windres.
bool is_driver_name(const std::string& name);

// The windres arguments that do the job of `name` with `args`; empty for
// any name or argument shape that resweld never passes.
std::optional<argument_list> windres_arguments(const std::string& name,
                                               const argument_list& args);

// The windres to run: `chosen` (the WINDRES variable) when it is set, else
// `<prefix>-windres` under a name `<prefix>-resweld-windres`, else windres.
std::string windres_program(const std::string& name, const std::string& chosen);

// What one run of the adapter does.
struct compile_job {
    // The line windres runs.
    compile_line line;
    // The file compiled, as the line names it (line.input is the file
    // windres and the preprocessor read: this, or a copy of it that windres
    // can read), and whether it is a resource script (not a .res or an
    // object that windres converts).
    std::string input;
    bool input_is_script = false;
    // Whether the line chose a code page or an input format itself.
    bool codepage_given = false;
    bool input_format_given = false;
    // Where the dependency record goes, and the output windres writes; no
    // record when `record` is empty.
    std::string record;
    std::string target;
    // The record's make rule names this in place of the output, when set
    // (the -MT or -MQ names of a depfile the line asks for).
    std::string rule_target;
    // Whether the record describes the compile whole, digests and all (the
    // resource tools' lines); gprbuild's depfile is the make rule alone.
    bool whole_record = false;
    // --preprocessor, taken out of the line; empty for windres's own
    // choice.
    std::string preprocessor;
    // Where windres looks for a file that a statement names, after the
    // working directory: the -I directories (not the script's own).
    std::vector<std::string> include_dirs;
};

// The job for `name` with `args`: the rc, rcl and res2coff command lines
// (tool_steps.h; their record, beside the output, describes the compile
// whole), or under the name resweld-windres (also prefixed) windres's own
// command line, read as windres reads it (1_plan_options.h, @FILE
// included), with "--depfile=F" or "--depfile F" taken out; it needs an
// input and an output (-i, -o, or the first two other words) and records
// into F. Empty for any other shape, and for a line windres would refuse.
std::optional<compile_job> plan_job(const std::string& name, const argument_list& args);

// How a driver line that plan_job() refuses is answered: by windres alone,
// as it stands (its help, a line it refuses itself, one that writes to
// standard output), by the adapter's version line and then windres's own
// (-V, --version or a beginning of it, as windres reads the line, before
// any help), or with the adapter's usage: a line that holds --depfile,
// which is the adapter's, or a lone --version under another name.
enum class line_answer { WINDRES_ALONE, VERSION, USAGE };
line_answer answer_of(const std::string& name, const argument_list& args);

// The line for standard error, less its line end, when plan_job() gives
// nothing.
extern const char* const usage;

}  // namespace resweld::adapter
