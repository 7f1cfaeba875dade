#pragma once

// The files that a resource script's statements name, read from the text
// the preprocessor made of it, token by token as windres reads it: macros
// are expanded and #if resolved, so the names are those windres compiles.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace resweld::adapter {

// One file name in the text: where it stands, from the first byte of its
// first token to the last byte of its last (adjacent strings are one
// name), and the name windres makes of it.
struct named_file {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string name;
};

// The file of every statement that takes one, in text order, as windres's
// grammar has it; which type is which is the table's in
// resource_language.h, by its windres meanings: a FILE_TYPE after memory
// options, a DATA_TYPE (and a user-defined or numeric type such as 24 for
// a manifest) after any option, a BODY_TYPE never. A statement's ID may be
// an expression ("(100 + 1)", "100 + 3"); bodies in BEGIN/END or braces
// name no file. As
// in windres: keywords are upper case; a "#" outside a string starts a line
// of the preprocessor's own, and nothing of the text of a header (a file
// ending in ".h", as the line markers say) counts; a name is a narrow
// string, adjacent ones joined, with windres's escapes, or a bare word;
// carriage returns and NUL bytes are not there at all.
std::vector<named_file> resource_file_names(std::string_view preprocessed);

// `name` as a string that windres reads back as `name`: quotes doubled,
// backslashes, line feeds and carriage returns escaped. Empty when no
// string can hold it: a name with a NUL byte, where windres's C string
// would end.
std::string quoted_for_windres(const std::string& name);

}  // namespace resweld::adapter
