#include "platform.h"

namespace resweld::platform {

std::string joined_name(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    const char last = dir.back();
    const bool ends_in_separator = last == '/' || (backslash_separates_directories && last == '\\');
    return ends_in_separator ? dir + name : dir + "/" + name;
}

std::string file_part(const std::string& name) { return name.substr(directory_part(name).size()); }

std::string file_stem(const std::string& name) {
    std::string file = file_part(name);
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.erase(dot);
    return file;
}

}  // namespace resweld::platform
