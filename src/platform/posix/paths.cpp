#include "platform.h"

namespace resweld::platform {

std::string directory_part(const std::string& name) {
    return name.substr(0, name.find_last_of('/') + 1);
}

bool is_absolute(const std::string& name) { return !name.empty() && name[0] == '/'; }

}  // namespace resweld::platform
