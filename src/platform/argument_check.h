#pragma once

// Whether the Windows start-up code delivered the arguments as typed. It
// converts the wide command line to the process's code page, and where
// that code page is not UTF-8 a character it lacks is replaced (Ω becomes
// O). The rule is pure text, so it is built and tested on every platform;
// only win32/arguments.cpp feeds it for real.

#include <string>
#include <vector>

#include "argument_list.h"

namespace resweld::platform::win32 {

// One name as the wide command line or a file search gave it.
struct wide_name {
    std::string utf8;          // for messages
    bool fits = false;         // converts to the code page and back unchanged
    std::string in_code_page;  // that conversion, when it fits
};

struct wide_argument {
    wide_name typed;
    // For an argument with * or ?: the files it matches, each behind the
    // pattern's directory part, as wildcard expansion delivers them.
    std::vector<wide_name> matches;
};

bool has_wildcard(const std::string& arg);

// Fails with use_error naming the first argument that `narrow` cannot hold
// unchanged: a wide argument or one of its matches that does not fit code
// page `code_page`, or, when no wildcard changed the count of arguments, a
// narrow argument that is neither its wide one's conversion nor one of its
// matches.
void check_delivered(unsigned code_page, const argument_list& narrow,
                     const std::vector<wide_argument>& wide);

}  // namespace resweld::platform::win32
