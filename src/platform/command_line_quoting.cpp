#include "command_line_quoting.h"

#include <string_view>

#include "failure.h"
#include "fold.h"

namespace resweld::platform::win32 {

namespace {

std::string quoted(const std::string& arg) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

void check_batch_safe(const std::string& element, const std::string& batch_file) {
    if (element.find_first_of("%!^&|<>\"\r\n") != std::string::npos) {
        throw use_error("cannot pass \"" + element + "\" to the batch file \"" + batch_file +
                        "\": cmd.exe would interpret one of its characters");
    }
}

bool has_extension(const std::string& name) {
    std::size_t last = name.find_last_of(".\\/:");
    return last != std::string::npos && name[last] == '.';
}

void add_candidates(std::vector<std::string>& out, const std::string& name) {
    if (has_extension(name)) {
        out.push_back(name);
        return;
    }
    for (const char* ext : {".com", ".exe", ".bat", ".cmd"}) out.push_back(name + ext);
}

}  // namespace

std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    return quoted(arg);
}

std::string command_line(const std::string& program, const argument_list& args) {
    std::string line = quote_argument(program);
    for (const std::string& arg : args) line += ' ' + quote_argument(arg);
    return line;
}

std::string batch_command_line(const std::string& shell, const std::string& batch_file,
                               const argument_list& args) {
    check_batch_safe(batch_file, batch_file);
    // With /s, cmd.exe drops the first and the last quote after /c and runs
    // the rest as typed; /d keeps AutoRun commands out.
    std::string line = quote_argument(shell) + " /d /s /c \"" + quoted(batch_file);
    for (const std::string& arg : args) {
        check_batch_safe(arg, batch_file);
        bool bare = !arg.empty() && arg.find_first_of(" \t\v,;=()") == std::string::npos;
        line += ' ' + (bare ? arg : quoted(arg));
    }
    line += '"';
    return line;
}

bool is_batch_file(const std::string& file) {
    return ends_with_folded(file, ".bat") || ends_with_folded(file, ".cmd");
}

std::vector<std::string> search_order(const std::string& program, const std::string& path_value) {
    std::vector<std::string> out;
    add_candidates(out, program);
    if (program.find_first_of("\\/:") != std::string::npos) return out;
    std::size_t start = 0;
    while (start <= path_value.size()) {
        std::size_t end = path_value.find(';', start);
        if (end == std::string::npos) end = path_value.size();
        std::string dir;
        for (std::size_t i = start; i < end; ++i) {
            if (path_value[i] != '"') dir += path_value[i];
        }
        start = end + 1;
        if (dir.empty()) continue;
        if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
        add_candidates(out, dir + program);
    }
    return out;
}

}  // namespace resweld::platform::win32
