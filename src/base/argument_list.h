#pragma once

#include <string>
#include <vector>

namespace resweld {

// The arguments of one child program, in order; empty strings are real
// arguments. The program name travels beside the list, never in it.
using argument_list = std::vector<std::string>;

}  // namespace resweld
