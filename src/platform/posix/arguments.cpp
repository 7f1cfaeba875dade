#include "platform.h"

namespace resweld::platform {

// The arguments are the bytes the caller passed; nothing converts them.
void check_arguments(const argument_list&) {}

}  // namespace resweld::platform
