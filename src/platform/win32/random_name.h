#pragma once

#include <string>

namespace resweld::platform::win32 {

// Twelve characters from the system's random numbers, for the name of a
// scratch file or directory beside another, so that no one can guess it.
std::string random_suffix();

}  // namespace resweld::platform::win32
