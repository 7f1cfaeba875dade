#include "windres_command.h"

#include <string_view>

#include "fold.h"

namespace resweld::adapter {

namespace {

bool has_rc_extension(const std::string& file) {
    return file.size() > 3 && fold_equals(std::string_view(file).substr(file.size() - 3), ".rc");
}

}  // namespace

const char* const usage =
    "usage: rc FILE.rc | rcl -i FILE.rc -o FILE.rbj | rcl -i FILE.rc -r FILE.res | "
    "res2coff -i FILE.res -o FILE.rbj (runs windres, or the program named by WINDRES)";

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

}  // namespace resweld::adapter
