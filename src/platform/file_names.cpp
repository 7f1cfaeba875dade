#include "platform.h"

namespace resweld::platform {

std::string file_part(const std::string& name) { return name.substr(directory_part(name).size()); }

std::string file_stem(const std::string& name) {
    std::string file = file_part(name);
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.erase(dot);
    return file;
}

}  // namespace resweld::platform
