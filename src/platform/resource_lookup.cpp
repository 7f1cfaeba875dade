/*
 * Turns a name into an ordered list of candidate paths and tries them in passes, from the
 * strictest spelling to the loosest. The exact passes only call `opens`; the last one rebuilds
 * each path part by part from directory listings and then calls `opens` on the result. A failed
 * look-up comes back as an empty result, so callers test `found` alone. No state is kept between
 * calls: the file system is seen only through the two callbacks.
 */
#include "resource_lookup.h"

#include <algorithm>

#include "fold.h"
#include "platform.h"

namespace resweld {

namespace {

// An empty directory is skipped because the bare name, put first, already stands for the working
// directory.
std::vector<std::string> places(const std::string& name, const std::vector<std::string>& dirs) {
    std::vector<std::string> out{name};
    for (const std::string& dir : dirs) {
        if (!dir.empty()) out.push_back(platform::joined_name(dir, name));
    }
    return out;
}

std::string slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// NONE lets the caller go on to the next place, while AMBIGUOUS ends the whole search.
enum class match { FOUND, NONE, AMBIGUOUS };

// `place` with each part that is not there as written replaced by the one
// name its directory holds in other letters; each directory listed goes
// into `listings`.
match in_any_case(const std::string& place, const directory_lister& names_in, std::string& out,
                  std::vector<recorded_listing>& listings) {
    // `out` is both the result so far and the directory to list next. For "inc/Foo.h" the lister
    // is asked for "" and then for "inc/", with the slash still on it.
    out.clear();
    std::size_t at = 0;
    if (!place.empty() && place[0] == '/') {
        out = "/";
        at = 1;
    }
    // The bound includes the size so that a place ending in "/" gets one last, empty part, which
    // is copied without a listing.
    while (at <= place.size()) {
        std::size_t end = place.find('/', at);
        if (end == std::string::npos) end = place.size();
        const std::string part = place.substr(at, end - at);
        std::string chosen = part;
        if (!part.empty() && part != "." && part != "..") {
            const std::optional<std::vector<std::string>> names = names_in(out);
            // Recorded before any of the checks below, so that a directory that could not be
            // listed, or held no match, is in the listings too.
            listings.push_back({out, part, names ? names_in_any_case(*names, part)
                                                 : std::vector<std::string>{}});
            if (!names) return match::NONE;
            // With "icon.ico" and "ICON.ICO" listed, the part "Icon.ico" has two candidates and is
            // ambiguous; were "Icon.ico" listed as well, `chosen` would keep it and nothing would
            // be counted.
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

// The first of `tried` that opens in any letter case, with the listings
// that led there; nothing when none, or when one is ambiguous.
lookup_result first_in_any_case(const std::vector<std::string>& tried, const file_check& opens,
                                const directory_lister& names_in) {
    lookup_result result;
    std::string found;
    for (const std::string& place : tried) {
        const match m = in_any_case(place, names_in, found, result.listings);
        if (m == match::AMBIGUOUS) return {};
        // A path can match in every part and still not open; the search then goes on, and its
        // listings stay in the result.
        if (m == match::FOUND && opens(found)) {
            result.found = std::move(found);
            return result;
        }
    }
    return {};
}

}  // namespace

lookup_result find_resource_file(const std::string& name, const std::vector<std::string>& dirs,
                                 const file_check& opens, const directory_lister& names_in) {
    lookup_result result;
    std::vector<std::string> tried = places(name, dirs);
    const bool translated = !platform::backslash_separates_directories;
    // These places come after all those with the name as written, so a file whose name really
    // holds a backslash wins.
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
        lookup_result any_case = first_in_any_case(places(slashed(name), dirs), opens, names_in);
        if (!any_case.found.empty()) {
            result.found = std::move(any_case.found);
            result.listings = std::move(any_case.listings);
            return result;
        }
    }
    // Nothing was found, so the places gathered on the way are dropped and the result is wholly
    // empty.
    result.passed_over.clear();
    return result;
}

lookup_result find_header(const std::string& name, const std::vector<std::string>& dirs,
                          const file_check& opens, const directory_lister& names_in) {
    const std::string as_slashed = slashed(name);
    if (as_slashed.empty() || platform::is_absolute(as_slashed)) return {};
    std::vector<std::string> tried;
    // Unlike places(), this keeps an empty directory and never tries the bare name: the working
    // directory is searched only when `dirs` lists it.
    for (const std::string& dir : dirs) tried.push_back(platform::joined_name(dir, as_slashed));
    lookup_result result;
    for (const std::string& place : tried) {
        if (opens(place)) {
            // Copied, not moved, here and below, since the same list is walked again in any letter
            // case.
            result.found = place;
            return result;
        }
        result.passed_over.push_back(place);
    }
    lookup_result any_case = first_in_any_case(tried, opens, names_in);
    if (any_case.found.empty()) return {};
    result.found = std::move(any_case.found);
    result.listings = std::move(any_case.listings);
    return result;
}

std::vector<recorded_listing> absolute_listings(std::vector<recorded_listing> listings) {
    for (recorded_listing& listing : listings) {
        // in_any_case() leaves "" for the working directory and a trailing "/" on the others. The
        // slashes are stripped down to one character at least, so the root stays "/".
        std::string dir = platform::absolute_path(listing.directory.empty() ? "." : listing.directory);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        listing.directory = std::move(dir);
    }
    return listings;
}

std::string find_header_file(const std::string& name, const std::vector<std::string>& dirs,
                             const file_check& opens, const directory_lister& names_in) {
    return find_header(name, dirs, opens, names_in).found;
}

}  // namespace resweld
