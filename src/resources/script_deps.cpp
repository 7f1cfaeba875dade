#include "script_deps.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>
#include <utility>

#include "failure.h"
#include "platform.h"

namespace resweld {

namespace {

// The look-ups kept, counted with about what an entry of the table costs
// besides its names: a script of ever new names then needs no more.
constexpr std::size_t looked_up_bytes_limit = 16 * 1024 * 1024;
constexpr std::size_t looked_up_entry_bytes = 96;

// Where a name may find a file: beside the file that names it (where the
// preprocessor looks first), as it stands (where windres looks first), and
// in the script's own directory (where both look next).
std::vector<std::string> candidates(const std::string& name, const std::string& naming_directory,
                                    const std::string& script_directory) {
    if (platform::is_absolute(name)) return {name};
    std::vector<std::string> names;
    for (const std::string* directory : {&naming_directory, &script_directory}) {
        if (!directory->empty()) names.push_back(*directory + name);
        if (directory == &naming_directory) names.push_back(name);
    }
    std::vector<std::string> once;
    for (std::string& n : names) {
        if (std::find(once.begin(), once.end(), n) == once.end()) once.push_back(std::move(n));
    }
    return once;
}

}  // namespace

std::optional<std::int64_t> dependency_stamp(const std::string& name) {
    try {
        return platform::file_stamp(name);
    } catch (const failure&) {
        return std::nullopt;
    }
}

std::vector<std::string> script_dependencies(const std::string& script, script_files& files) {
    struct pending {
        std::string file;
        std::size_t depth;
    };
    // What each name found, so that no name is looked up twice; past the
    // bound a name is looked up again instead of kept.
    std::unordered_map<std::string, std::optional<std::string>> looked_up;
    std::size_t kept_bytes = 0;
    auto identify = [&](const std::string& name) -> std::optional<std::string> {
        auto known = looked_up.find(name);
        if (known != looked_up.end()) return known->second;
        std::optional<std::string> id = files.identify(name);
        if (kept_bytes < looked_up_bytes_limit) {
            kept_bytes += name.size() + (id ? id->size() : 0) + looked_up_entry_bytes;
            looked_up.emplace(name, id);
        }
        return id;
    };
    std::vector<std::string> found;
    // Files by identity: those listed (and the script), those read or to be.
    std::set<std::string> listed;
    std::set<std::string> queued;
    const std::string script_id = identify(script).value_or(script);
    listed.insert(script_id);
    queued.insert(script_id);
    const std::string script_directory = platform::directory_part(script);
    // Breadth first, so that each file is read at the least depth it has.
    std::deque<pending> to_read{{script, 0}};
    for (std::size_t reads = 0; !to_read.empty() && reads < included_files_limit; ++reads) {
        const pending next = std::move(to_read.front());
        to_read.pop_front();
        const std::string directory = platform::directory_part(next.file);
        // Each name is taken as it is found, so that the scanner holds none.
        script_scanner scanner([&](std::string_view reference, bool included) {
            // The system would take the name as cut at a NUL and find another file.
            if (reference.find('\0') != std::string_view::npos) return;
            auto take = [&](const std::string& name, const std::string& id) {
                if (listed.insert(id).second) found.push_back(name);
                if (!included || !queued.insert(id).second) return;
                if (next.depth + 1 < include_depth_limit) {
                    to_read.push_back({name, next.depth + 1});
                } else {
                    files.missed_some("includes deeper than " + std::to_string(include_depth_limit));
                }
            };
            bool any = false;
            for (const std::string& name :
                 candidates(std::string(reference), directory, script_directory)) {
                const std::optional<std::string> id = identify(name);
                if (!id) continue;
                any = true;
                take(name, *id);
            }
            if (any) return;
            const std::optional<std::string> spelt = files.windows_spelling(
                std::string(reference), included, directory, script_directory);
            const std::optional<std::string> id = spelt ? identify(*spelt) : std::nullopt;
            if (id) {
                take(*spelt, *id);
            } else {
                files.missed_some(quoted(std::string(reference)) + " finds no file");
            }
        });
        if (files.read_in_parts(next.file, [&](std::string_view part) { scanner.feed(part); })) {
            scanner.finish();
            if (scanner.may_make_unseen_names()) {
                files.missed_some(quoted(next.file) + " has a directive that may make a name");
            }
        } else {
            files.missed_some(quoted(next.file) + " cannot be read");
        }
    }
    if (!to_read.empty()) {
        files.missed_some("more than " + std::to_string(included_files_limit) + " files");
    }
    return found;
}

}  // namespace resweld
