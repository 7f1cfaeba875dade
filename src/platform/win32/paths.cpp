#include <windows.h>

#include "platform.h"

namespace resweld::platform {

std::string directory_part(const std::string& name) {
    return name.substr(0, name.find_last_of("/\\:") + 1);
}

// A name with a drive ("C:x") counts too: joined to another directory it
// would lead nowhere sensible.
bool is_absolute(const std::string& name) {
    if (name.empty()) return false;
    return name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':');
}

std::string absolute_path(const std::string& name) {
    char path[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(name.c_str(), sizeof path, path, nullptr);
    if (n == 0 || n >= sizeof path) return name;
    return std::string(path, n);
}

// Links are rare there, and the programs that look for their own
// directory (llvm-windres) take the name they were started by.
std::string resolved_path(const std::string& name) { return name; }

std::string link_destination(const std::string& name) { return name; }

std::string temporary_directory() {
    char path[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof path, path);
    if (n == 0 || n > MAX_PATH) return ".\\";
    return std::string(path, n);
}

}  // namespace resweld::platform
