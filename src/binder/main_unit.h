#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace resweld {

// ALI lines are read in pieces of at most this many characters.
constexpr std::size_t ali_line_buffer = 256;

// The unit name of an ALI unit line ("U ", the name, then a "%" at position
// 4 or later), or empty when `line` is no unit line.
std::optional<std::string> unit_name_of_line(std::string_view line);

// "b~" + unit name + ".adb" from the first unit line of the ALI file, or the
// empty string when the file cannot be read or names no unit. Never fails.
std::string b_name(const std::string& ali_file);

// The name gnatbind gives the binder file of `ali_file`: "b~" + its name
// without directory and last extension + ".adb"; empty when nothing is
// left of the name. A main whose file name is not its unit's (a child
// unit's "parent-child", a name set by pragma Source_File_Name) has its
// binder file only under this name.
std::string gnatbind_name(const std::string& ali_file);

}  // namespace resweld
