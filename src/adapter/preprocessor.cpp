#include "preprocessor.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "dependency_record.h"
#include "failure.h"
#include "platform.h"
#include "preprocessor_channel.h"
#include "resource_lookup.h"
#include "windres_command.h"

namespace resweld::adapter {

namespace {

bool opens(const std::string& name) {
    try {
        return platform::file_stamp(name).has_value();
    } catch (const failure&) {
        return false;
    }
}

std::string whole_file(const std::string& name) {
    return platform::disk().read_prefix(name, std::numeric_limits<std::size_t>::max());
}

// Each name is looked up once, however many statements name it.
class resolver {
public:
    resolver(const std::vector<std::string>& search, preprocessor_findings& findings)
        : search_(search), findings_(findings) {}

    const std::string& replacement(const std::string& name) {
        auto known = replacements_.find(name);
        if (known != replacements_.end()) return known->second;
        std::string quoted;
        lookup_result found = find_resource_file(name, search_, opens);
        if (!found.found.empty()) {
            const std::string absolute = platform::absolute_path(found.found);
            // A name no string holds is left as written, for windres to find.
            quoted = quoted_for_windres(absolute);
            if (!quoted.empty()) {
                findings_.files.push_back(absolute);
                for (const std::string& place : found.passed_over) {
                    findings_.passed_over.push_back(platform::absolute_path(place));
                }
            }
        }
        return replacements_.emplace(name, std::move(quoted)).first->second;
    }

private:
    const std::vector<std::string>& search_;
    preprocessor_findings& findings_;
    std::map<std::string, std::string> replacements_;
};

// The headers the preprocessor read, from its dependency output.
std::optional<std::vector<std::string>> headers_read(const std::string& output,
                                                     const std::string& script) {
    const std::optional<std::vector<dependency_rule>> rules =
        parse_dependency_rules(whole_file(output), rule_syntax::GCC);
    if (!rules) return std::nullopt;
    std::vector<std::string> headers;
    for (const dependency_rule& rule : *rules) {
        for (const std::string& name : rule.prerequisites) {
            if (name != script) headers.push_back(platform::absolute_path(name));
        }
    }
    return headers;
}

}  // namespace

std::string rewritten_text(std::string_view text, const std::vector<named_file>& names,
                           const std::vector<std::string>& replacements) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const named_file& name = names[i];
        if (replacements[i].empty()) continue;
        out.append(text.substr(at, name.begin - at));
        out += replacements[i];
        out.append(static_cast<std::size_t>(std::count(text.begin() + name.begin,
                                                       text.begin() + name.end, '\n')),
                   '\n');
        at = name.end;
    }
    out.append(text.substr(at));
    return out;
}

int run_as_preprocessor(const std::string& name, const std::string& channel,
                        const argument_list& args) {
    // A windres that has gone must not end this by SIGPIPE, before the
    // scratch file is removed.
    platform::init_console();
    if (args.empty()) return 2;
    std::optional<preprocessor_job> job;
    try {
        job = decode_job(whole_file(channel));
    } catch (const failure& f) {
        platform::write_stderr(name + ": " + f.message() + "\n");
        return 1;
    }
    if (!job) {
        platform::write_stderr(name + ": " + channel + " holds no job for the preprocessor\n");
        return 1;
    }
    const std::string& script = args.back();
    const platform::scratch_file headers(channel);

    std::vector<std::string> programs{job->preprocessor};
    argument_list line;
    if (job->preprocessor.empty()) {
        programs = default_preprocessors(job->windres);
        line = {"-E", "-xc", "-DRC_INVOKED"};
    }
    line.insert(line.end(), args.begin(), args.end());
    line.insert(line.end(), {"-MMD", "-MF", headers.name()});

    std::string text;
    platform::spawn_result child;
    std::string reasons;
    for (const std::string& program : programs) {
        text.clear();
        child = platform::spawn_and_wait(program, line, &text);
        if (child.code >= 0) break;
        reasons += (reasons.empty() ? "" : "; ") + program + ": " + child.reason;
    }
    if (child.code < 0) {
        platform::write_stderr(name + ": cannot start the preprocessor: " + reasons + "\n");
        return 127;
    }
    if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
    if (child.code != 0) return static_cast<int>(child.code);

    preprocessor_findings findings;
    std::string out;
    try {
        const std::vector<named_file> names = resource_file_names(text);
        std::vector<std::string> replacements;
        replacements.reserve(names.size());
        resolver files(job->search, findings);
        for (const named_file& named : names) replacements.push_back(files.replacement(named.name));
        out = rewritten_text(text, names, replacements);
        std::string().swap(text);
        platform::write_stdout(out);
    } catch (const failure& f) {
        // windres went, or the name of the working directory cannot be had.
        platform::write_stderr(name + ": " + f.message() + "\n");
        return 1;
    }
    try {
        std::optional<std::vector<std::string>> read = headers_read(headers.name(), script);
        if (!read) {
            platform::write_stderr(name + ": the preprocessor's list of headers cannot be read\n");
            return 0;
        }
        findings.headers = std::move(*read);
        platform::write_file(channel, encode(findings));
    } catch (const failure& f) {
        // windres has its text: the compile goes on without a record.
        platform::write_stderr(name + ": " + f.message() + "\n");
    }
    return 0;
}

}  // namespace resweld::adapter
