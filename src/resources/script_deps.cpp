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

// What each name found, so that no name is looked up twice; past the
// bound a name is looked up again instead of kept.
class looked_up_names {
public:
    explicit looked_up_names(script_files& files) : files_(files) {}

    std::optional<std::string> identify(const std::string& name) {
        auto known = looked_up_.find(name);
        if (known != looked_up_.end()) return known->second;
        std::optional<std::string> id = files_.identify(name);
        if (kept_bytes_ < looked_up_bytes_limit) {
            kept_bytes_ += name.size() + (id ? id->size() : 0) + looked_up_entry_bytes;
            looked_up_.emplace(name, id);
        }
        return id;
    }

private:
    script_files& files_;
    std::unordered_map<std::string, std::optional<std::string>> looked_up_;
    std::size_t kept_bytes_ = 0;
};

// The walk from a script through the files it brings in, breadth first,
// so that each file is read at the least depth it has.
class dependency_walk {
public:
    dependency_walk(const std::string& script, script_files& files)
        : files_(files), names_(files), script_directory_(platform::directory_part(script)) {
        const std::string script_id = names_.identify(script).value_or(script);
        listed_.insert(script_id);
        queued_.insert(script_id);
        to_read_.push_back({script, 0});
    }

    std::vector<std::string> run() {
        for (std::size_t reads = 0; !to_read_.empty() && reads < included_files_limit; ++reads) {
            const pending next = std::move(to_read_.front());
            to_read_.pop_front();
            read(next);
        }
        if (!to_read_.empty()) {
            files_.missed_some("more than " + std::to_string(included_files_limit) + " files");
        }
        return std::move(found_);
    }

private:
    struct pending {
        std::string file;
        std::size_t depth;
    };

    // Each name is taken as it is found, so that the scanner holds none.
    void read(const pending& next) {
        const std::string directory = platform::directory_part(next.file);
        script_scanner scanner([&](std::string_view reference, bool included) {
            follow(reference, included, next, directory);
        });
        if (files_.read_in_parts(next.file, [&](std::string_view part) { scanner.feed(part); })) {
            scanner.finish();
            if (scanner.may_make_unseen_names()) {
                files_.missed_some(quoted(next.file) + " has a directive that may make a name");
            }
        } else {
            files_.missed_some(quoted(next.file) + " cannot be read");
        }
    }

    // Every file that `reference`, named in `from` (in `directory`), finds
    // where it stands; failing all, the one it means as a name written on
    // Windows.
    void follow(std::string_view reference, bool included, const pending& from,
                const std::string& directory) {
        // The system would take the name as cut at a NUL and find another file.
        if (reference.find('\0') != std::string_view::npos) return;
        bool any = false;
        for (const std::string& name :
             candidates(std::string(reference), directory, script_directory_)) {
            const std::optional<std::string> id = names_.identify(name);
            if (!id) continue;
            any = true;
            take(name, *id, included, from);
        }
        if (any) return;
        const std::optional<std::string> spelt = files_.windows_spelling(
            std::string(reference), included, directory, script_directory_);
        const std::optional<std::string> id = spelt ? names_.identify(*spelt) : std::nullopt;
        if (id) {
            take(*spelt, *id, included, from);
        } else {
            files_.missed_some(quoted(std::string(reference)) + " finds no file");
        }
    }

    // Lists the file found by `name` once, and queues it to be read once
    // when it was included.
    void take(const std::string& name, const std::string& id, bool included, const pending& from) {
        if (listed_.insert(id).second) found_.push_back(name);
        if (!included || !queued_.insert(id).second) return;
        if (from.depth + 1 < include_depth_limit) {
            to_read_.push_back({name, from.depth + 1});
        } else {
            files_.missed_some("includes deeper than " + std::to_string(include_depth_limit));
        }
    }

    script_files& files_;
    looked_up_names names_;
    const std::string script_directory_;
    std::vector<std::string> found_;
    // Files by identity: those listed (and the script), those read or to be.
    std::set<std::string> listed_;
    std::set<std::string> queued_;
    std::deque<pending> to_read_;
};

}  // namespace

std::optional<std::int64_t> dependency_stamp(const std::string& name) {
    try {
        return platform::file_stamp(name);
    } catch (const failure&) {
        return std::nullopt;
    }
}

std::vector<std::string> script_dependencies(const std::string& script, script_files& files) {
    dependency_walk walk(script, files);
    return walk.run();
}

}  // namespace resweld
