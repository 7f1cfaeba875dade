#pragma once

// The files that a resource script's statements name, read from the text
// the preprocessor made of it: macros are expanded and #if resolved, so
// the names are those windres compiles.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace resweld::adapter {

// The file of every statement that takes one (ICON, BITMAP, CURSOR, FONT,
// HTML, MESSAGETABLE, RCDATA, user-defined and numeric types such as 24
// for a manifest), each once, in text order. A statement's ID may be an
// expression ("(100 + 1)", "100 + 3"); bodies in BEGIN/END or braces name
// no file, nor do the types that always carry one (DIALOG, MENU,
// VERSIONINFO, ...). Lines of the preprocessor's own ("# 1 "x.rc"",
// "#pragma") are skipped, and so is the text of headers (files ending in
// ".h", as the line markers say), which windres does not compile. Quoted
// names are read with windres's escapes.
std::vector<std::string> resource_file_names(std::string_view preprocessed);

// Where windres finds the file `name`: as named (from the working
// directory), then in each of `include_dirs` in order; the first for
// which `exists` holds, or empty.
std::string find_resource_file(const std::string& name,
                               const std::vector<std::string>& include_dirs,
                               const std::function<bool(const std::string&)>& exists);

}  // namespace resweld::adapter
