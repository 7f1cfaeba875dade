#pragma once

#include "argument_list.h"

namespace resweld {

// One whole run: scan the arguments, patch the binder file when an ALI file
// is named, run gnatlink, report any failure. Returns the exit status.
int run_driver(const argument_list& args);

}  // namespace resweld
