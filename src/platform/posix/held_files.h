#pragma once

// The memory files this process holds (memory_file in posix/files.cpp),
// for the other POSIX platform files.

#include <string>

namespace resweld::platform {

// The descriptor of the memory file this process holds under `name`, or -1
// when it holds none so named.
int held_memory_file(const std::string& name);

}  // namespace resweld::platform
