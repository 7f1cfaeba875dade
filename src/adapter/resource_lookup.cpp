#include "resource_lookup.h"

#include <algorithm>

#include "platform.h"

namespace resweld::adapter {

namespace {

std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    const char last = dir.back();
    return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

std::vector<std::string> places(const std::string& name, const std::vector<std::string>& dirs) {
    std::vector<std::string> out{name};
    for (const std::string& dir : dirs) {
        if (!dir.empty()) out.push_back(joined(dir, name));
    }
    return out;
}

std::string slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_in_any_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

enum class match { FOUND, NONE, AMBIGUOUS };

// `place` with each part that is not there as written replaced by the one
// name its directory holds in other letters.
match in_any_case(const std::string& place, const directory_lister& names_in, std::string& out) {
    out.clear();
    std::size_t at = 0;
    if (!place.empty() && place[0] == '/') {
        out = "/";
        at = 1;
    }
    while (at <= place.size()) {
        std::size_t end = place.find('/', at);
        if (end == std::string::npos) end = place.size();
        const std::string part = place.substr(at, end - at);
        std::string chosen = part;
        if (!part.empty() && part != "." && part != "..") {
            const std::optional<std::vector<std::string>> names = names_in(out);
            if (!names) return match::NONE;
            if (std::find(names->begin(), names->end(), part) == names->end()) {
                int candidates = 0;
                for (const std::string& name : *names) {
                    if (!same_in_any_case(name, part)) continue;
                    chosen = name;
                    ++candidates;
                }
                if (candidates == 0) return match::NONE;
                if (candidates > 1) return match::AMBIGUOUS;
            }
        }
        out += chosen;
        if (end == place.size()) break;
        out += '/';
        at = end + 1;
    }
    return match::FOUND;
}

// The first of `tried` that opens in any letter case; empty when none, or
// when one is ambiguous.
std::string first_in_any_case(const std::vector<std::string>& tried, const file_check& opens,
                              const directory_lister& names_in) {
    std::string found;
    for (const std::string& place : tried) {
        const match m = in_any_case(place, names_in, found);
        if (m == match::AMBIGUOUS) return "";
        if (m == match::FOUND && opens(found)) return found;
    }
    return "";
}

}  // namespace

lookup_result find_resource_file(const std::string& name, const std::vector<std::string>& dirs,
                                 const file_check& opens, const directory_lister& names_in) {
    lookup_result result;
    std::vector<std::string> tried = places(name, dirs);
    const bool translated = !platform::backslash_separates_directories;
    if (translated && name.find('\\') != std::string::npos) {
        const std::vector<std::string> more = places(slashed(name), dirs);
        tried.insert(tried.end(), more.begin(), more.end());
    }
    for (std::string& place : tried) {
        if (opens(place)) {
            result.found = std::move(place);
            return result;
        }
        result.passed_over.push_back(std::move(place));
    }
    if (translated) {
        result.found = first_in_any_case(places(slashed(name), dirs), opens, names_in);
        if (!result.found.empty()) return result;
    }
    result.passed_over.clear();
    return result;
}

std::string find_header_file(const std::string& name, const std::vector<std::string>& dirs,
                             const file_check& opens, const directory_lister& names_in) {
    const std::string as_slashed = slashed(name);
    if (as_slashed.empty() || platform::is_absolute(as_slashed)) return "";
    std::vector<std::string> tried;
    for (const std::string& dir : dirs) tried.push_back(joined(dir, as_slashed));
    for (const std::string& place : tried) {
        if (opens(place)) return place;
    }
    return first_in_any_case(tried, opens, names_in);
}

}  // namespace resweld::adapter
