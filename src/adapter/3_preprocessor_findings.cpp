/*
 * Runs the preprocessor, turns its dependency output into absolute header names, and finds the
 * files that statements name. The two functions keep no state between calls, while statement_files
 * remembers its answers and writes into a findings object that its caller owns and has to keep
 * alive.
 */
#include "3_preprocessor_findings.h"

#include <utility>

#include "3_preprocessor_script_names.h"
#include "adapter_files.h"
#include "dependency_record.h"
#include "resource_lookup.h"

namespace resweld::adapter {

platform::spawn_result run_preprocessor(const std::vector<std::string>& programs,
                                        const argument_list& line, std::string& text,
                                        std::string& reasons, const std::string& errors) {
    std::optional<platform::standard_error_to_file> quiet;
    if (!errors.empty()) quiet.emplace(errors);
    platform::spawn_result child;
    for (const std::string& program : programs) {
        text.clear();
        child = platform::spawn_and_wait(program, line, &text);
        // A negative code means that the program did not start, and only then is the next one
        // tried. One that starts and fails on the script ends the loop, and its exit code goes to
        // the caller.
        if (child.code >= 0) break;
        reasons += (reasons.empty() ? "" : "; ") + program + ": " + child.reason;
    }
    return child;
}

std::optional<std::vector<std::string>> headers_read(const std::string& output,
                                                     const std::string& script,
                                                     const header_file& file_of) {
    const std::optional<std::vector<dependency_rule>> rules =
        parse_dependency_rules(whole_file(output), rule_syntax::GCC);
    if (!rules) return std::nullopt;
    std::vector<std::string> headers;
    for (const dependency_rule& rule : *rules) {
        for (const std::string& name : rule.prerequisites) {
            // The comparison is with the name as the preprocessor wrote it, before file_of or
            // absolute_path changes it.
            if (name == script) continue;
            headers.push_back(platform::absolute_path(file_of(name)));
        }
    }
    return headers;
}

const std::string& statement_files::replacement(const std::string& name) {
    auto known = replacements_.find(name);
    if (known != replacements_.end()) return known->second;
    std::string quoted;
    lookup_result found = find_resource_file(name, search_, opens, platform::directory_names);
    if (!found.found.empty()) {
        const std::string absolute = platform::absolute_path(found.found);
        // A name no string holds is left as written, for windres to find.
        quoted = quoted_for_windres(absolute);
        if (!quoted.empty()) {
            findings_.files.push_back(absolute);
            for (const std::string& place : found.passed_over) {
                findings_.passed_over.push_back(platform::absolute_path(place));
            }
            for (recorded_listing& listing : absolute_listings(std::move(found.listings))) {
                findings_.listings.push_back(std::move(listing));
            }
        }
    }
    // Empty answers are kept too, so a name that was not found is not looked up again. Elements of
    // a std::map stay in place, so references returned earlier survive later insertions.
    return replacements_.emplace(name, std::move(quoted)).first->second;
}

}  // namespace resweld::adapter
