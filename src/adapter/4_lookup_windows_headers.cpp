#include "4_lookup_windows_headers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "1_plan_options.h"
#include "3_preprocessor_findings.h"
#include "adapter_files.h"
#include "dependency_record.h"
#include "failure.h"
#include "include_line.h"
#include "platform.h"
#include "resource_lookup.h"

namespace resweld::adapter {

namespace {

// The -I directories of a preprocessor line, in order: those windres
// hands on, and those a --preprocessor-arg gives, also in two arguments or
// in an @FILE, which the preprocessor reads as windres does.
std::vector<std::string> include_dirs(const argument_list& given) {
    const std::string_view flag = option_of(option_role::INCLUDE_DIR).to_preprocessor;
    const argument_list line = expand_option_files(given).value_or(given);
    std::vector<std::string> dirs;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::string& arg = line[i];
        if (arg == flag && i + 1 < line.size()) {
            dirs.push_back(line[++i]);
        } else if (arg.size() > flag.size() && arg.compare(0, flag.size(), flag) == 0) {
            dirs.push_back(arg.substr(flag.size()));
        }
    }
    return dirs;
}

// The preprocessor's own directories, where <Windows.h> is looked for:
// its search path for the same line, the script left out.
std::vector<std::string> search_path(const std::vector<std::string>& programs,
                                     const argument_list& line, const std::string& beside) {
    argument_list told = line;
    told.back() = "/dev/null";
    told.push_back("-v");
    const platform::memory_file messages(beside);
    std::string ignored;
    std::string reasons;
    const platform::spawn_result child =
        run_preprocessor(programs, told, ignored, reasons, messages.name());
    if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
    return search_path_of(whole_file(messages.name()));
}

void add_new(std::vector<std::string>& dirs, const std::string& dir) {
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
}

// A name without capitals or backslashes that no directory of the user's
// holds in any case: taken for a system header that the preprocessor
// finds as written (<windows.h>), at no cost.
bool plain_lower(const std::string& name) {
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '\\' || (c >= 'A' && c <= 'Z'); });
}

// A header's name as written, the file a look-up as Windows does it found,
// and that look-up, whose places passed over go into the record.
struct found_header {
    std::string name;
    std::string file;
    lookup_result lookup;
};

// Links for each name to its file, in a scratch directory no deeper than
// the names need; null when there are none.
std::unique_ptr<header_links> linked(const std::vector<found_header>& found,
                                     const std::string& beside) {
    if (found.empty()) return nullptr;
    int depth = 0;
    for (const found_header& header : found) {
        const int climbed = header_links::climbed(header.name);
        if (climbed <= header_links::most_climbed) depth = std::max(depth, climbed);
    }
    auto links = std::make_unique<header_links>(beside, depth);
    for (const found_header& header : found) {
        if (links->add(header.name, header.file)) links->add_passed_over(header.lookup);
    }
    return links->empty() ? nullptr : std::move(links);
}

// The search link_written_headers() makes, one file at a time.
class written_headers {
public:
    written_headers(const std::vector<std::string>& programs, const argument_list& line,
                    const std::string& script, const std::string& beside)
        : programs_(programs), line_(line), beside_(beside), includes_(include_dirs(line)) {
        queue_.push_back({script, platform::directory_part(script), {}});
    }

    std::unique_ptr<header_links> links() {
        for (std::size_t next = 0; next < queue_.size(); ++next) read(next);
        return linked(found_, beside_);
    }

private:
    struct source {
        std::string file;
        // Where the preprocessor looks first for its "..." names; empty
        // when it is reached through a link.
        std::optional<std::string> beside;
        // The directories of the files that included it, nearest first.
        std::vector<std::string> above;
    };

    void read(std::size_t index) {
        const source from = queue_[index];
        if (!seen_.insert(platform::absolute_path(from.file)).second) return;
        std::string text;
        try {
            text = whole_file(from.file);
        } catch (const failure&) {
            return;
        }
        std::vector<std::string> above{platform::directory_part(from.file)};
        for (const std::string& dir : from.above) add_new(above, dir);
        for (const include_line& include : include_lines(text)) {
            const std::string& name = include.name;
            if (platform::is_absolute(name)) continue;
            std::vector<std::string> places;
            if (include.quoted && from.beside) places.push_back(*from.beside);
            for (const std::string& dir : includes_) places.push_back(dir);
            const auto opens_in = [&](const std::string& dir) {
                return opens(platform::joined_name(dir, name));
            };
            const auto as_written = std::find_if(places.begin(), places.end(), opens_in);
            if (as_written != places.end()) {
                const std::string file = platform::joined_name(*as_written, name);
                queue_.push_back({file, platform::directory_part(file), above});
                continue;
            }
            // <...> names are looked for in the -I directories only.
            std::vector<std::string> dirs;
            if (include.quoted) {
                dirs = above;
                add_new(dirs, platform::directory_part(queue_.front().file));
            }
            for (const std::string& dir : includes_) add_new(dirs, dir);
            lookup_result lookup = find_header(name, dirs, opens, lister_);
            bool system = false;
            if (lookup.found.empty()) {
                if (plain_lower(name)) continue;
                if (!own_) own_.emplace(search_path(programs_, line_, beside_));
                if (std::any_of(own_->begin(), own_->end(), opens_in)) continue;
                lookup = find_header(name, *own_, opens, lister_);
                if (lookup.found.empty()) continue;
                system = true;
            }
            const std::string file = lookup.found;
            found_.push_back({name, platform::absolute_path(file), std::move(lookup)});
            // The preprocessor's own headers include what it finds itself.
            if (!system) queue_.push_back({file, std::nullopt, above});
        }
    }

    const std::vector<std::string>& programs_;
    const argument_list& line_;
    const std::string& beside_;
    const std::vector<std::string> includes_;
    std::vector<source> queue_;
    std::set<std::string> seen_;
    std::optional<std::vector<std::string>> own_;
    std::vector<found_header> found_;
    // Each directory listed once: a chain of headers in one directory
    // would list it, and each above it, once a name.
    std::map<std::string, std::optional<std::vector<std::string>>> listed_;
    const directory_lister lister_ = [this](const std::string& dir) {
        auto known = listed_.find(dir);
        if (known == listed_.end()) known = listed_.emplace(dir, platform::directory_names(dir)).first;
        return known->second;
    };
};

}  // namespace

std::unique_ptr<header_links> link_written_headers(const std::vector<std::string>& programs,
                                                   const argument_list& line,
                                                   const std::string& script,
                                                   const std::string& beside) {
    return written_headers(programs, line, script, beside).links();
}

bool link_missing_headers(const std::vector<std::string>& programs, const argument_list& line,
                          const std::string& script, const std::string& beside,
                          std::unique_ptr<header_links>& links) {
    bool any = false;
    const platform::memory_file answer(beside);
    const platform::memory_file errors(beside);
    const std::vector<std::string> includes = include_dirs(line);
    std::optional<std::vector<std::string>> own;
    for (;;) {
        argument_list ask = line;
        if (links) ask.insert(ask.end(), {"-I", links->include_dir()});
        ask.insert(ask.end(), {"-M", "-MG", "-MF", answer.name()});
        std::string ignored;
        std::string reasons;
        const platform::spawn_result child =
            run_preprocessor(programs, ask, ignored, reasons, errors.name());
        if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
        if (child.code != 0) break;
        const std::string output = whole_file(answer.name());
        std::vector<std::string> dirs{platform::directory_part(script)};
        if (const auto rules = parse_dependency_rules(output, rule_syntax::GCC)) {
            for (const dependency_rule& rule : *rules) {
                for (const std::string& name : rule.prerequisites) {
                    if (!opens(name)) continue;
                    add_new(dirs, platform::directory_part(links ? links->real_file(name) : name));
                }
            }
        }
        const std::vector<std::string> missing = missing_headers(output, opens);
        if (missing.empty()) break;
        if (!own) own.emplace(search_path(programs, line, beside));
        for (const std::vector<std::string>* more : {&includes, &std::as_const(*own)}) {
            for (const std::string& dir : *more) add_new(dirs, dir);
        }
        std::vector<found_header> found;
        for (const std::string& name : missing) {
            lookup_result lookup = find_header(name, dirs, opens, platform::directory_names);
            if (lookup.found.empty()) continue;
            const std::string file = platform::absolute_path(lookup.found);
            found.push_back({name, file, std::move(lookup)});
        }
        bool added = false;
        if (!links) {
            // A name found later that climbs further than these is not linked.
            links = linked(found, beside);
            added = links != nullptr;
        } else {
            for (const found_header& header : found) {
                if (!links->add(header.name, header.file)) continue;
                links->add_passed_over(header.lookup);
                added = true;
            }
        }
        // A name found in none of these may be in the directory of a
        // header linked now: the next answer tells.
        if (!added) break;
        any = true;
    }
    return any;
}

}  // namespace resweld::adapter
