#pragma once

// An "#include" line as the preprocessor reads it, for the two that read
// them without one: the scan of a script and the adapter's search of
// Windows headers.

#include <optional>
#include <string>
#include <string_view>

namespace resweld {

// An "#include" line's name, as written between its quotes or brackets.
struct include_line {
    std::string name;
    // "..." rather than <...>: looked for first beside the including file.
    bool quoted = false;
};

// What `directive`, one line from its "#", includes when the name is
// written out (not one a macro makes): "#", blanks of the line, "include"
// as a whole word, blanks, a name in quotes or angle brackets closed on the
// line. The name may be empty.
std::optional<include_line> read_include_line(std::string_view directive);

}  // namespace resweld
