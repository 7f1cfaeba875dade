#include "platform.h"

namespace resweld::platform {

// The arguments are the bytes the caller passed; nothing converts them.
void check_arguments(const argument_list&) {}

bool fits_system_code_page(const std::string&) { return true; }

}  // namespace resweld::platform
