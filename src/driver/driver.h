#pragma once

#include <string>

#include "argument_list.h"

namespace resweld {

// One whole run: scan the arguments, patch the binder file when an ALI file
// is named, run the linker (gnatlink, or a cross tool chain's), report any
// failure. Returns the exit status.
int run_driver(const argument_list& args, const std::string& linker = "gnatlink");

}  // namespace resweld
