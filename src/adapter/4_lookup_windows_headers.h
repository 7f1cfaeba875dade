#pragma once

// The headers a script written on Windows names as only Windows finds them
// (backslashes, other letters), looked up as Windows does and linked under
// those names (4_lookup_header_links.h) for the preprocessor on POSIX.

#include <memory>
#include <string>
#include <vector>

#include "4_lookup_header_links.h"
#include "argument_list.h"

namespace resweld::adapter {

// Links, made before the preprocessor (the first of `programs` that starts,
// with `line`) runs, for the headers that the #include lines of `script`
// and of each header of the user's that they bring in name as only Windows
// finds them; null when there are none. A name is taken as the
// preprocessor would find it as written: a "..." name beside the including
// file (unless that is reached through a link, whose directory holds none
// of the user's), then in the -I directories. One it does not find so is
// looked for as Windows does: a "..." name from the including file's
// directory, those of the files that included it, the script's, then the
// -I directories, where a <...> name is looked for; a name of capitals or
// backslashes found in none of them, in the preprocessor's own, where
// <Windows.h> is. A name that the user's directories hold in other letters
// is not asked of the preprocessor's own (that would cost a run of it): the
// user's file is taken. Scratch files and links go beside `beside`.
std::unique_ptr<header_links> link_written_headers(const std::vector<std::string>& programs,
                                                   const argument_list& line,
                                                   const std::string& script,
                                                   const std::string& beside);

// More links for the headers that the preprocessor still does not find,
// each to the file windres on Windows would read: for names the #include
// lines do not show (made by a macro). True when any was added. The
// preprocessor is asked (-M -MG) which names it misses, until no new one
// is found. Which file included a name, whose directory comes first on
// Windows, is not in its answer: a name is looked for from the script's
// directory, then from that of each header read, in the order read, then
// in the -I directories, and last in the preprocessor's own.
bool link_missing_headers(const std::vector<std::string>& programs, const argument_list& line,
                          const std::string& script, const std::string& beside,
                          std::unique_ptr<header_links>& links);

}  // namespace resweld::adapter
