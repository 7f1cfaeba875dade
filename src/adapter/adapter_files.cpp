#include "adapter_files.h"

#include <limits>

#include "failure.h"
#include "platform.h"

namespace resweld::adapter {

bool opens(const std::string& name) {
    try {
        return platform::file_stamp(name).has_value();
    } catch (const failure&) {
        return false;
    }
}

std::string whole_file(const std::string& name) {
    return platform::disk().read_prefix(name, std::numeric_limits<std::size_t>::max());
}

}  // namespace resweld::adapter
