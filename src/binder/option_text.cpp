#include "option_text.h"

#include "platform.h"

namespace resweld {

std::string_view reference_directory(std::string_view text, std::size_t option_start,
                                     std::size_t unit_begin) {
    if (unit_begin == 0 || unit_begin > text.size()) return {};
    const char before = text[unit_begin - 1];
    if (before != '/' && before != '\\') return {};
    // Only a unit name that itself holds a quote or blank can begin before
    // its option does; it names no directory then.
    if (option_start >= unit_begin) return {};
    std::string_view directory = text.substr(option_start, unit_begin - option_start);
    if (directory == "./") return {};
    if (platform::backslash_separates_directories && directory == ".\\") return {};
    return directory;
}

}  // namespace resweld
