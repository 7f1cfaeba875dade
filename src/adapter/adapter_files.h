#pragma once

// The two ways the adapter reads files: whether one opens, and all of it.

#include <string>

namespace resweld::adapter {

// Whether `name` is a regular file that opens for reading, as windres and
// the preprocessor need; false for anything else, with no failure.
bool opens(const std::string& name);

// All the bytes of the regular file `name`; fails as open_input() does.
std::string whole_file(const std::string& name);

}  // namespace resweld::adapter
