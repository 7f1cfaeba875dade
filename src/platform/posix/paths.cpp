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

}  // namespace resweld::platform
