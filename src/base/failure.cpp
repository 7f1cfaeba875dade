#include "failure.h"

namespace resweld {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

void throw_open_failure(bool no_such_file, const std::string& name, const std::string& what,
                        const std::string& reason) {
    if (no_such_file) throw name_error("no file " + quoted(name) + " to " + what + ": " + reason);
    throw use_error("cannot " + what + " " + quoted(name) + ": " + reason);
}

void throw_not_regular(const std::string& name, const std::string& what,
                       const std::string& kind) {
    throw_open_failure(false, name, what, "it is " + kind + ", not a regular file");
}

}  // namespace resweld
