#pragma once

#include <string>

#include "argument_list.h"

namespace resweld {

// A test of the arguments before anything is run or written; it fails to
// refuse them.
using argument_check = void (*)(const argument_list& args);

// One whole run: check and scan the arguments, patch the binder file when
// an ALI file is named, run the linker (gnatlink, or a cross tool chain's),
// report any failure. Returns the exit status; after the report of a child
// ended by an interrupt it ends the tool the same way instead.
int run_driver(const argument_list& args, const std::string& linker = "gnatlink",
               argument_check check = nullptr);

}  // namespace resweld
