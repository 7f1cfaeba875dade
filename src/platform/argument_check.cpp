#include "argument_check.h"

#include "failure.h"

namespace resweld::platform::win32 {

namespace {

std::string numbered(std::size_t index, const std::string& arg) {
    return "argument " + std::to_string(index + 1) + ", " + quoted(arg) + ",";
}

bool delivers(const wide_argument& wide, const std::string& narrow) {
    if (narrow == wide.typed.in_code_page) return true;
    for (const wide_name& match : wide.matches) {
        if (narrow == match.in_code_page) return true;
    }
    return false;
}

}  // namespace

bool has_wildcard(const std::string& arg) {
    return arg.find_first_of("*?") != std::string::npos;
}

void check_delivered(unsigned code_page, const argument_list& narrow,
                     const std::vector<wide_argument>& wide) {
    const std::string cannot_hold = "code page " + std::to_string(code_page) + " cannot hold ";
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (!wide[i].typed.fits) {
            throw use_error(numbered(i, wide[i].typed.utf8) + " cannot be taken as typed: " +
                            cannot_hold + "all its characters");
        }
        for (const wide_name& match : wide[i].matches) {
            if (!match.fits) {
                throw use_error(numbered(i, wide[i].typed.utf8) + " matches " +
                                quoted(match.utf8) + ", a name " + cannot_hold +
                                "as it is");
            }
        }
    }
    // Expansion only ever adds arguments, so with the counts equal each
    // narrow argument stands for the wide one at its position.
    if (narrow.size() != wide.size()) return;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (!delivers(wide[i], narrow[i])) {
            throw use_error(numbered(i, wide[i].typed.utf8) + " arrived changed, as " +
                            quoted(narrow[i]));
        }
    }
}

}  // namespace resweld::platform::win32
