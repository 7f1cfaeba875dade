/*
 * Builds a scratch directory of links that stand for headers under the names a script writes, and
 * translates between those names and the real files. add() reduces a name to its place under the
 * scratch directory, makes the link there, and fills the tables that real_file() and shown() later
 * search, so links must be added before output is translated. The free functions read text
 * instead: #include lines, dependency output and the `-v` listing, which the header search uses to
 * decide what to link.
 */
#include "4_lookup_header_links.h"

#include <algorithm>

#include "characters.h"
#include "dependency_record.h"
#include "failure.h"

namespace resweld::adapter {

namespace {

// Only "/" separates: "..\res\ids.h" is a single part, as it is a single file name on POSIX.
// Doubled or trailing slashes give empty parts ("a/" gives "a" and ""), which the callers skip.
std::vector<std::string> parts(const std::string& name) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        out.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// In memory where the system has a place for it: the preprocessor alone
// follows the links, and the messages and the record name the files.
std::string links_beside(const std::string& beside) {
    const std::string memory = platform::memory_directory();
    return memory.empty() ? beside : memory + "/resweld-links";
}

}  // namespace

header_links::header_links(const std::string& beside, int depth)
    : dir_(links_beside(beside)), depth_(std::clamp(depth, 0, most_climbed)) {
    // With depth 2 the include directory is SCRATCH/i/i, so "../../x.h" still lands inside
    // SCRATCH. place_of() starts from the same chain of "i" parts, and the two must stay alike.
    std::string below;
    for (int i = 0; i < depth_; ++i) below += i == 0 ? "i" : "/i";
    if (!below.empty()) dir_.make_directories(below);
    include_dir_ = below.empty() ? dir_.name() : dir_.name() + "/" + below;
}

// Tracks the lowest level reached, not the final one: "../a/../../b.h" goes -1, 0, -1, -2, 0 and
// climbs 2.
int header_links::climbed(const std::string& name) {
    int level = 0;
    int most = 0;
    for (const std::string& part : parts(name)) {
        if (part.empty() || part == ".") continue;
        level += part == ".." ? -1 : 1;
        most = std::max(most, -level);
        if (most > most_climbed) break;
    }
    return most;
}

// With depth 1, "../res/a.h" starts at "i", drops it, and gives "res/a.h"; "../../a.h" finds
// nothing left to drop and gives "".
std::string header_links::place_of(const std::string& name) const {
    std::vector<std::string> path(depth_, "i");
    for (const std::string& part : parts(name)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (path.empty()) return "";
            path.pop_back();
        } else {
            path.push_back(part);
        }
    }
    std::string out;
    for (const std::string& part : path) out += (out.empty() ? "" : "/") + part;
    return out;
}

bool header_links::add(const std::string& name, const std::string& file) {
    const std::string place = place_of(name);
    // Duplicates are judged by place, not spelling: after "a.h", "./a.h" is refused and the first
    // file stays.
    if (place.empty() || linked_.count(place) != 0) return false;
    try {
        const std::size_t slash = place.find_last_of('/');
        if (slash != std::string::npos) dir_.make_directories(place.substr(0, slash));
        dir_.link(file, place);
    } catch (const use_error&) {
        return false;
    }
    // The tables are filled only once the link exists, so a failed attempt leaves no entry behind.
    linked_.emplace(place, file);
    if (name.find('\\') != std::string::npos) {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        linked_as_clang_writes_.emplace(slashed, file);
    }
    // Inserted before the first shorter name, which keeps the longest-first order shown() relies
    // on; names of equal length stay in the order added.
    const auto at = std::find_if(written_.begin(), written_.end(),
                                 [&](const auto& w) { return w.first.size() < name.size(); });
    written_.emplace(at, name, file);
    return true;
}

namespace {

std::string escaped(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string header_links::shown(std::string_view messages, bool in_markers) const {
    const std::string prefix = in_markers ? escaped(include_dir_ + "/") : include_dir_ + "/";
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = messages.find(prefix, at);
        if (found == std::string_view::npos) break;
        const std::size_t after = found + prefix.size();
        // The text is copied with the prefix included, so a name that matches no link stays as it
        // was; a match takes the prefix off again below.
        out.append(messages.substr(at, after - at));
        at = after;
        // The longest name that follows is the one the preprocessor opened.
        for (const auto& [name, file] : written_) {
            // As the preprocessor wrote the name, or as clang writes it.
            std::string slashed = name;
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            std::size_t matched = 0;
            // Longest first matters here: were "a.h" tried before "a.hpp", the latter would become
            // the file of "a.h" followed by "pp".
            for (const std::string& form : {name, slashed}) {
                const std::string as_put = in_markers ? escaped(form) : form;
                if (messages.compare(after, as_put.size(), as_put) == 0) {
                    matched = as_put.size();
                    break;
                }
            }
            if (matched == 0) continue;
            out.resize(out.size() - prefix.size());
            out += in_markers ? escaped(file) : file;
            at = after + matched;
            break;
        }
    }
    out.append(messages.substr(at));
    return out;
}

// Called after add() has returned true, so that a refused link puts nothing in the record.
void header_links::add_passed_over(const lookup_result& found) {
    for (const std::string& place : found.passed_over) {
        passed_over_.push_back(platform::absolute_path(place));
    }
    for (recorded_listing& listing : absolute_listings(found.listings)) {
        listings_.push_back(std::move(listing));
    }
}

std::string header_links::real_file(const std::string& name) const {
    // The name from the include directory, as the preprocessor joined it.
    const std::string prefix = include_dir_ + "/";
    if (name.compare(0, prefix.size(), prefix) != 0) return name;
    const std::string rest = name.substr(prefix.size());
    auto found = linked_.find(place_of(rest));
    if (found != linked_.end()) return found->second;
    // As the include directory and the name written there, not reduced.
    found = linked_as_clang_writes_.find(rest);
    return found == linked_as_clang_writes_.end() ? name : found->second;
}

std::vector<include_line> include_lines(std::string_view text) {
    std::vector<include_line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::size_t i = at;
        // Moved on before the line is examined, so that the `continue` below cannot read the same
        // line again.
        at = end + 1;
        while (i < end && is_line_blank(text[i])) ++i;
        if (i == end || text[i] != '#') continue;
        std::optional<include_line> line = read_include_line(text.substr(i, end - i));
        if (line && !line->name.empty()) lines.push_back(std::move(*line));
    }
    return lines;
}

std::vector<std::string> missing_headers(const std::string& output, const file_check& opens) {
    std::vector<std::string> missing;
    const std::optional<std::vector<dependency_rule>> rules =
        parse_dependency_rules(output, rule_syntax::GCC);
    // Output that cannot be parsed counts as nothing missing, which ends the caller's loop of
    // asking again.
    if (!rules) return missing;
    for (const dependency_rule& rule : *rules) {
        for (std::size_t i = 1; i < rule.prerequisites.size(); ++i) {
            const std::string& name = rule.prerequisites[i];
            // A header listed by several rules is reported once, at its first appearance.
            if (!opens(name) && std::find(missing.begin(), missing.end(), name) == missing.end()) {
                missing.push_back(name);
            }
        }
    }
    return missing;
}

std::vector<std::string> search_path_of(const std::string& messages) {
    std::vector<std::string> dirs;
    bool listing = false;
    std::size_t at = 0;
    while (at < messages.size()) {
        std::size_t end = messages.find('\n', at);
        if (end == std::string::npos) end = messages.size();
        std::string line = messages.substr(at, end - at);
        // Without this a directory from output with CRLF line ends would keep the carriage return
        // in its name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        if (line.rfind("#include <...> search starts here:", 0) == 0) {
            listing = true;
        } else if (line.rfind("End of search list.", 0) == 0) {
            break;
        } else if (listing && line.size() > 1 && line[0] == ' ') {
            // Drops the one blank that indents each entry; any further blanks belong to the name.
            dirs.push_back(line.substr(1));
        }
    }
    return dirs;
}

}  // namespace resweld::adapter
