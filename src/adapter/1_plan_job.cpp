/*
 * Turns the adapter's command line into a compile_job, or says how to answer a line that is no
 * compile. plan_job() splits on the name: a driver name has its windres options read and its line
 * rebuilt argument by argument, while a resource tool's call is translated into a fresh windres
 * line. In both, the places of the input and the output are marked in line.user and their names
 * kept apart in line.input and line.output. When plan_job() gives nothing, answer_of() reads the
 * same arguments again to choose the reply.
 */
#include "1_plan_job.h"

#include <string_view>

#include "1_plan_options.h"
#include "fold.h"
#include "platform.h"
#include "tool_steps.h"

namespace resweld::adapter {

namespace {

const std::string driver_name = "resweld-windres";

}  // namespace

bool is_driver_name(const std::string& name) {
    // The size test demands at least one character before the hyphen: "x-resweld-windres" is a
    // driver name, "-resweld-windres" is not.
    return name == driver_name ||
           (name.size() > driver_name.size() + 1 && ends_with_folded(name, "-" + driver_name));
}

namespace {

using holds = compile_line::argument::holds;

// What windres reads as no script: a compiled resource or an object.
bool names_a_script(const std::string& file) {
    for (const char* extension : {".res", ".exe", ".dll", ".o", ".obj"}) {
        if (ends_with_folded(file, extension)) return false;
    }
    return true;
}

// Whether -I's value names an input format rather than a directory: the
// old meaning windres keeps for a value like "res" that is no directory.
bool names_a_format(const std::string& value) {
    for (const char* format : {"rc", "res", "coff"}) {
        if (fold_equals(value, format)) {
            return !platform::list_directory(value, [](std::string_view) { return false; });
        }
    }
    return false;
}

// What the options of a windres line say of its compile: the files they
// name, where those stand among the arguments and what comes before them
// there, and which arguments the adapter takes out of windres's line.
struct options_read {
    // Unset differs from empty: an unset file may still come from a plain word, while one that an
    // option names as empty makes plan_driver_job() refuse the line.
    std::optional<std::string> input, output, input_format;
    std::size_t input_arg = 0;
    std::size_t output_arg = 0;
    std::string input_prefix, output_prefix;
    std::vector<bool> taken_out;
};

// False for a line that is no compile the adapter plans.
bool read_options(const windres_line& line, compile_job& job, options_read& read) {
    const auto take_out = [&](const option_use& use) {
        for (std::size_t i = use.first; i < use.first + use.count; ++i) read.taken_out[i] = true;
    };
    for (const option_use& use : line.options) {
        switch (use.option->role) {
            case option_role::INPUT:
                // A later input or output option overrides an earlier one for the job only. The
                // earlier argument is not taken out, so windres still gets it as it was written.
                read.input = use.value;
                read.input_arg = use.value_at;
                read.input_prefix = use.value_prefix;
                break;
            case option_role::OUTPUT:
            case option_role::RC_OUTPUT:
                read.output = use.value;
                read.output_arg = use.value_at;
                read.output_prefix = use.value_prefix;
                break;
            case option_role::INPUT_FORMAT: read.input_format = use.value; break;
            case option_role::CODEPAGE: job.codepage_given = true; break;
            case option_role::INCLUDE_DIR:
                if (names_a_format(use.value)) {
                    read.input_format = use.value;
                } else {
                    job.include_dirs.push_back(use.value);
                }
                break;
            case option_role::DEPFILE:
                if (use.value.empty()) return false;
                job.record = use.value;
                take_out(use);
                break;
            case option_role::PREPROCESSOR:
                job.preprocessor = use.value;
                take_out(use);
                break;
            case option_role::NO_COMPILE:
            // Help and version requests end the planning here; answer_of() finds the same roles
            // again to tell the two apart.
            case option_role::VERSION: return false;
            case option_role::PASSED:
            case option_role::OUTPUT_FORMAT:
            case option_role::TARGET:
            case option_role::PREPROCESSOR_ARG:
            case option_role::USE_TEMP_FILE:
            case option_role::NO_USE_TEMP_FILE: break;
        }
    }
    return true;
}

std::optional<compile_job> plan_driver_job(const argument_list& given) {
    // The indexes below count in the expanded line, so the user's line has to be rebuilt from
    // args, not from given.
    const std::optional<argument_list> args = expand_option_files(given);
    if (!args) return std::nullopt;
    const std::optional<windres_line> line = read_windres_line(*args);
    if (!line) return std::nullopt;
    compile_job job;
    options_read read;
    // read_options() sets entries by argument index without growing the vector, so it needs its
    // full size first.
    read.taken_out.assign(args->size(), false);
    if (!read_options(*line, job, read)) return std::nullopt;
    // The first two other words are the input and the output, where no
    // option names them.
    std::size_t word = 0;
    // An option that names one file leaves the first word to the other: in "-i a.rc a.o" the word
    // a.o is the output. In "a.rc b.rc -o a.o" the word b.rc is left over, and the line is
    // refused.
    if (!read.input && word < line->words.size()) {
        read.input_arg = line->words[word++];
        read.input = (*args)[read.input_arg];
    }
    if (!read.output && word < line->words.size()) {
        read.output_arg = line->words[word++];
        read.output = (*args)[read.output_arg];
    }
    if (word != line->words.size()) return std::nullopt;
    if (!read.input || read.input->empty() || !read.output || read.output->empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < args->size(); ++i) {
        if (read.taken_out[i]) continue;
        // Both indexes start at 0 but are known to be set here, as a missing input or output has
        // returned above. Only the text before the file name is kept, such as "--input=" of
        // "--input=a.rc"; the name itself goes into line.input.
        if (i == read.input_arg) {
            job.line.user.push_back({read.input_prefix, holds::INPUT});
        } else if (i == read.output_arg) {
            job.line.user.push_back({read.output_prefix, holds::OUTPUT});
        } else {
            job.line.user.push_back({(*args)[i]});
        }
    }
    job.input = *read.input;
    job.input_format_given = read.input_format.has_value();
    // A stated format outranks the file's extension: a.res read as "rc" counts as a script.
    // Without one, a name with no known extension counts as a script too.
    job.input_is_script =
        read.input_format ? fold_equals(*read.input_format, "rc") : names_a_script(job.input);
    // job.input and job.target keep the names the user gave, even when a later stage points
    // line.input or line.output at another file.
    job.target = *read.output;
    job.line.input = job.input;
    job.line.output = job.target;
    return job;
}

}  // namespace

const char* const usage =
    "usage: rc FILE.rc | rcl -i FILE.rc -o FILE.rbj | rcl -i FILE.rc -r FILE.res | "
    "res2coff -i FILE.res -o FILE.rbj | resweld-windres [--depfile=FILE.d] [windres options] "
    "-i FILE.rc -o FILE.o (runs windres, or the program named by WINDRES: GNU windres or "
    "llvm-windres)";

std::string tool_name(const std::string& argv0) { return to_string(platform::file_stem(argv0)); }

namespace {

// Adds to the line the option of `role` whose value is the part `what`.
void add_naming(compile_line& line, option_role role, holds what) {
    const argument_list spelt = spelled(role);
    // The pieces before the last are plain arguments, and the last becomes the prefix of the file
    // name. spelled() must give at least one piece, or back() has nothing to return.
    for (std::size_t i = 0; i + 1 < spelt.size(); ++i) line.user.push_back({spelt[i]});
    line.user.push_back({spelt.back(), what});
}

void add(compile_line& line, const argument_list& args) {
    for (const std::string& arg : args) line.user.push_back({arg});
}

// The windres line that does the job of a resource tool's call.
compile_line tool_line(const tool_call& call) {
    compile_line line;
    add_naming(line, option_role::INPUT, holds::INPUT);
    // The input format said outright, not left to a guess from the name.
    if (call.line.input == resource_kind::RES) add(line, spelled(option_role::INPUT_FORMAT, "res"));
    add(line, spelled(option_role::OUTPUT_FORMAT,
                      call.line.output == resource_kind::RES ? "res" : "coff"));
    add_naming(line, option_role::OUTPUT, holds::OUTPUT);
    line.input = call.input;
    line.output = call.output;
    return line;
}

}  // namespace

std::optional<argument_list> windres_arguments(const std::string& name,
                                               const argument_list& args) {
    const std::optional<tool_call> call = read_tool_line(name, args);
    if (!call) return std::nullopt;
    return tool_line(*call).arguments();
}

std::string windres_program(const std::string& name, const std::string& chosen) {
    if (!chosen.empty()) return chosen;
    if (name != driver_name && is_driver_name(name)) {
        // The prefix keeps its hyphen, so "x86_64-w64-mingw32-resweld-windres" gives
        // "x86_64-w64-mingw32-windres".
        return name.substr(0, name.size() - driver_name.size()) + "windres";
    }
    return "windres";
}

std::optional<compile_job> plan_job(const std::string& name, const argument_list& args) {
    if (is_driver_name(name)) return plan_driver_job(args);
    const std::optional<tool_call> call = read_tool_line(name, args);
    if (!call) return std::nullopt;
    // input_format_given stays false even where tool_line() states a format, because that choice
    // is the adapter's and not the caller's.
    compile_job job;
    job.line = tool_line(*call);
    job.input = call->input;
    job.input_is_script = call->line.input == resource_kind::RC;
    job.target = call->output;
    job.record = record_name(job.target);
    job.whole_record = true;
    return job;
}

line_answer answer_of(const std::string& name, const argument_list& args) {
    if (!is_driver_name(name)) {
        return args == argument_list{long_spelling(option_role::VERSION)} ? line_answer::VERSION
                                                                          : line_answer::USAGE;
    }
    const std::string depfile = long_spelling(option_role::DEPFILE);
    // Looked for in the plain text before the options are read, so it is found even on a line that
    // read_windres_line() refuses, and it outranks --version. After "--" the same text is an
    // ordinary word.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == depfile || arg.rfind(depfile + "=", 0) == 0) return line_answer::USAGE;
    }
    const std::optional<argument_list> expanded = expand_option_files(args);
    const std::optional<windres_line> line =
        expanded ? read_windres_line(*expanded) : std::nullopt;
    if (line) {
        // The first of the two roles on the line decides, so a version option after a help option
        // leaves the answer to windres alone.
        for (const option_use& use : line->options) {
            if (use.option->role == option_role::VERSION) return line_answer::VERSION;
            if (use.option->role == option_role::NO_COMPILE) return line_answer::WINDRES_ALONE;
        }
    }
    return line_answer::WINDRES_ALONE;
}

}  // namespace resweld::adapter
