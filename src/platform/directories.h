#pragma once

// The directory services behind scratch_directory and directory_names
// (posix/directories.cpp, win32/directories.cpp).

#include <string>

namespace resweld::platform {

// A new, empty directory beside `name`, under a name no one can guess.
// name_error or use_error when the directory of `name` takes none.
std::string create_directory_beside(const std::string& name);

// Makes the directory `name`: true when made, false when a directory is
// there already; use_error otherwise.
bool make_directory(const std::string& name);

// A symbolic link to `target` named `name`; use_error when it cannot be made.
void make_symbolic_link(const std::string& target, const std::string& name);

// Removes the empty directory `name`, or where `directory` is false the
// file or link, as best it can.
void remove_scratch_entry(const std::string& name, bool directory) noexcept;

}  // namespace resweld::platform
