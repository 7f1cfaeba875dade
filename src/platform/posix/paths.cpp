#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "failure.h"
#include "platform.h"

namespace resweld::platform {

std::string directory_part(const std::string& name) {
    return name.substr(0, name.find_last_of('/') + 1);
}

bool is_absolute(const std::string& name) { return !name.empty() && name[0] == '/'; }

std::string absolute_path(const std::string& name) {
    std::string joined = name;
    if (!is_absolute(name)) {
        // Asked each time: a test program changes its working directory
        // between cases, and one call costs about a microsecond.
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (!cwd) {
            throw use_error("cannot tell the working directory: " + std::string(std::strerror(errno)));
        }
        joined = std::string(cwd.get()) + "/" + name;
    }
    std::string out;
    std::size_t at = 0;
    while (at < joined.size()) {
        std::size_t end = joined.find('/', at);
        if (end == std::string::npos) end = joined.size();
        const std::string_view part = std::string_view(joined).substr(at, end - at);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        at = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::string resolved_path(const std::string& name) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : name;
}

std::string link_destination(const std::string& name) {
    std::string at = name;
    // As many links as the system itself follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), &target[0], target.size());
        if (n < 0 || static_cast<std::size_t>(n) == target.size()) return at;
        target.resize(static_cast<std::size_t>(n));
        at = is_absolute(target) ? target : directory_part(at) + target;
    }
    return at;
}

std::string temporary_directory() {
    const char* dir = std::getenv("TMPDIR");
    std::string name = dir && *dir ? dir : "/tmp";
    if (name.back() != '/') name += '/';
    return name;
}

}  // namespace resweld::platform
