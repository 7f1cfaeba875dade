#include "windres_command.h"

#include <string_view>

#include "fold.h"
#include "platform.h"

namespace resweld::adapter {

namespace {

bool ends_with_folded(const std::string& file, std::string_view suffix) {
    return file.size() > suffix.size() &&
           fold_equals(std::string_view(file).substr(file.size() - suffix.size()), suffix);
}

bool has_rc_extension(const std::string& file) { return ends_with_folded(file, ".rc"); }

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

const std::string driver_name = "resweld-windres";

bool is_driver_name(const std::string& name) {
    return name == driver_name ||
           (name.size() > driver_name.size() + 1 && ends_with_folded(name, "-" + driver_name));
}

// What windres reads as no script: a compiled resource or an object.
bool names_a_script(const std::string& file) {
    for (const char* extension : {".res", ".exe", ".dll", ".o", ".obj"}) {
        if (ends_with_folded(file, extension)) return false;
    }
    return true;
}

// windres's long options that take a value.
bool long_option_takes_value(std::string_view option) {
    static const char* const options[] = {
        "input",        "output",          "input-format", "output-format", "target",
        "preprocessor", "preprocessor-arg", "include-dir", "define",         "undefine",
        "codepage",     "language"};
    for (const char* o : options) {
        if (option == o) return true;
    }
    return false;
}

// windres's short options that take a value, and their long names.
const char* long_name_of(char letter) {
    switch (letter) {
        case 'i': return "input";
        case 'o': return "output";
        case 'J': return "input-format";
        case 'O': return "output-format";
        case 'F': return "target";
        case 'I': return "include-dir";
        case 'D': return "define";
        case 'U': return "undefine";
        case 'c': return "codepage";
        case 'l': return "language";
        default: return nullptr;
    }
}

std::optional<compile_job> plan_driver_job(const argument_list& args) {
    compile_job job;
    std::optional<std::string> output;
    std::optional<std::string> input_format;
    std::size_t words = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--depfile") {
            if (i + 1 == args.size() || args[i + 1].empty()) return std::nullopt;
            job.record = args[++i];
            continue;
        }
        if (starts_with(arg, "--depfile=")) {
            job.record = arg.substr(10);
            if (job.record.empty()) return std::nullopt;
            continue;
        }
        job.windres_args.push_back(arg);
        std::string option;
        std::optional<std::string> value;
        std::string prefix;
        if (starts_with(arg, "--") && arg.size() > 2) {
            const std::size_t equals = arg.find('=');
            option = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (!long_option_takes_value(option)) continue;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                prefix = arg.substr(0, equals + 1);
            }
        } else if (arg.size() >= 2 && arg[0] == '-') {
            const char* name = long_name_of(arg[1]);
            if (!name) continue;
            option = name;
            if (arg.size() > 2) {
                value = arg.substr(2);
                prefix = arg.substr(0, 2);
            }
        } else {
            // The first two other words are the input and the output.
            if (words == 0 && job.input.empty()) {
                job.input = arg;
                job.input_at = job.windres_args.size() - 1;
            } else if (words <= 1 && !output) {
                output = arg;
                job.output_at = job.windres_args.size() - 1;
            }
            ++words;
            continue;
        }
        if (!value) {
            if (i + 1 == args.size()) return std::nullopt;
            value = args[++i];
            job.windres_args.push_back(*value);
        }
        if (option == "input") {
            job.input = *value;
            job.input_at = job.windres_args.size() - 1;
            job.input_prefix = prefix;
        } else if (option == "output") {
            output = *value;
            job.output_at = job.windres_args.size() - 1;
            job.output_prefix = prefix;
        } else if (option == "codepage") {
            job.codepage_given = true;
        } else if (option == "input-format") {
            input_format = *value;
            job.input_format_given = true;
        } else if (option == "include-dir") {
            job.include_dirs.push_back(*value);
        } else if (option == "preprocessor") {
            // The adapter stands there, and runs this one itself.
            job.preprocessor = *value;
            job.windres_args.resize(job.windres_args.size() - (prefix.empty() ? 2 : 1));
        }
    }
    if (job.input.empty() || !output || output->empty()) return std::nullopt;
    job.input_is_script = input_format ? fold_equals(*input_format, "rc") : names_a_script(job.input);
    job.target = *output;
    job.compiled = job.input;
    return job;
}

}  // namespace

const char* const usage =
    "usage: rc FILE.rc | rcl -i FILE.rc -o FILE.rbj | rcl -i FILE.rc -r FILE.res | "
    "res2coff -i FILE.res -o FILE.rbj | resweld-windres [--depfile=FILE.d] [windres options] "
    "-i FILE.rc -o FILE.o (runs windres, or the program named by WINDRES)";

// By hand rather than with std::filesystem, which would treble the size of
// the program and of each of its copies. Either slash ends a directory, as
// on Windows.
std::string tool_name(const std::string& argv0) {
    std::size_t slash = argv0.find_last_of("/\\");
    std::string file = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot != 0) file.erase(dot);
    return to_string(file);
}

std::optional<argument_list> windres_arguments(const std::string& name,
                                               const argument_list& args) {
    if (name == "rc" && args.size() == 1 && has_rc_extension(args[0])) {
        // Like Microsoft's rc: the compiled resource goes beside the script.
        const std::string& script = args[0];
        return argument_list{"-i", script, "-O", "res",
                             "-o", script.substr(0, script.size() - 3) + ".res"};
    }
    if (args.size() != 4 || args[0] != "-i") return std::nullopt;
    const std::string& input = args[1];
    const std::string& flag = args[2];
    const std::string& output = args[3];
    if (name == "rcl" && flag == "-o") return argument_list{"-i", input, "-O", "coff", "-o", output};
    if (name == "rcl" && flag == "-r") return argument_list{"-i", input, "-O", "res", "-o", output};
    if (name == "res2coff" && flag == "-o") {
        // The input format said outright, not left to a guess from the name.
        return argument_list{"-i", input, "-J", "res", "-O", "coff", "-o", output};
    }
    return std::nullopt;
}

std::string windres_program(const std::string& name, const std::string& chosen) {
    if (!chosen.empty()) return chosen;
    if (name != driver_name && is_driver_name(name)) {
        return name.substr(0, name.size() - driver_name.size()) + "windres";
    }
    return "windres";
}

std::optional<compile_job> plan_job(const std::string& name, const argument_list& args) {
    if (is_driver_name(name)) return plan_driver_job(args);
    std::optional<argument_list> windres_args = windres_arguments(name, args);
    if (!windres_args) return std::nullopt;
    compile_job job;
    job.windres_args = *windres_args;
    // Every mapping reads "-i INPUT" first and ends "-o OUTPUT".
    job.input = (*windres_args)[1];
    job.input_at = 1;
    job.compiled = job.input;
    job.input_is_script = name != "res2coff";
    job.target = windres_args->back();
    job.output_at = windres_args->size() - 1;
    job.record = job.target + ".d";
    job.whole_record = true;
    return job;
}

bool survives_windres_command_line(const std::string& program) {
    for (char c : program) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || std::string_view("_./:+,@=~ -").find(c) !=
                                                         std::string_view::npos;
        const bool separator = platform::backslash_separates_directories &&
                               std::string_view("\\()").find(c) != std::string_view::npos;
        if (!plain && !separator) return false;
    }
    return !program.empty();
}

void stand_as_preprocessor(compile_job& job, const std::string& program,
                           const std::string& switch_argument) {
    // First, so that the switch comes first of what windres hands on.
    job.windres_args.insert(job.windres_args.begin(),
                            {"--preprocessor=" + program, "--preprocessor-arg=" + switch_argument});
    job.input_at += 2;
    job.output_at += 2;
}

std::vector<std::string> default_preprocessors(const std::string& windres) {
    const std::string dir = platform::directory_part(windres);
    std::string stem = windres.substr(dir.size());
    if (ends_with_folded(stem, ".exe")) stem.erase(stem.size() - 4);
    std::vector<std::string> programs;
    if (stem.size() > 7 && ends_with_folded(stem, "windres")) {
        programs.push_back(dir + stem.substr(0, stem.size() - 7) + "gcc");
    }
    if (!dir.empty()) programs.push_back(dir + "gcc");
    programs.push_back("gcc");
    return programs;
}

}  // namespace resweld::adapter
