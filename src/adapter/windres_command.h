#pragma once

// resweld-windres: carries out the resource tools' command lines that
// resweld passes (rc, rcl, res2coff) with GNU windres.

#include <optional>
#include <string>

#include "argument_list.h"

namespace resweld::adapter {

// The name the adapter was started under: the stem of `argv0`, lower case,
// so that rcl, /opt/x/rcl and RCL.EXE all give "rcl".
std::string tool_name(const std::string& argv0);

// The windres arguments that do the job of `name` with `args`; empty for
// any name or argument shape that resweld never passes.
std::optional<argument_list> windres_arguments(const std::string& name,
                                               const argument_list& args);

// The line for standard error, less its line end, when windres_arguments()
// gives nothing.
extern const char* const usage;

}  // namespace resweld::adapter
