#pragma once

#include <string>

namespace resweld {

// The linker that a tool started as `argv0` runs: "<prefix>-gnatlink" for a
// name "<prefix>-resweld" (directory and ".exe" aside, letter case of the
// suffix aside), so that a cross tool chain's link step needs no PATH
// trick; "gnatlink" for every other name.
std::string linker_name(const std::string& argv0);

}  // namespace resweld
