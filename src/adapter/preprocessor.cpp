#include "preprocessor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "adapter_files.h"
#include "dependency_record.h"
#include "failure.h"
#include "header_links.h"
#include "platform.h"
#include "preprocessor_channel.h"
#include "resource_lookup.h"
#include "windres_command.h"

namespace resweld::adapter {

namespace {

// Each name is looked up once, however many statements name it.
class resolver {
public:
    resolver(const std::vector<std::string>& search, preprocessor_findings& findings)
        : search_(search), findings_(findings) {}

    const std::string& replacement(const std::string& name) {
        auto known = replacements_.find(name);
        if (known != replacements_.end()) return known->second;
        std::string quoted;
        lookup_result found =
            find_resource_file(name, search_, opens, platform::directory_names);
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
        return replacements_.emplace(name, std::move(quoted)).first->second;
    }

private:
    const std::vector<std::string>& search_;
    preprocessor_findings& findings_;
    std::map<std::string, std::string> replacements_;
};

// The headers the preprocessor read, from its dependency output: each
// linked one as the file it leads to.
std::optional<std::vector<std::string>> headers_read(const std::string& output,
                                                     const std::string& script,
                                                     const header_links* links) {
    const std::optional<std::vector<dependency_rule>> rules =
        parse_dependency_rules(whole_file(output), rule_syntax::GCC);
    if (!rules) return std::nullopt;
    std::vector<std::string> headers;
    for (const dependency_rule& rule : *rules) {
        for (const std::string& name : rule.prerequisites) {
            if (name == script) continue;
            headers.push_back(platform::absolute_path(links ? links->real_file(name) : name));
        }
    }
    return headers;
}

// The preprocessor as windres would run it: the first of `programs` that
// starts. `reasons` says why none did.
platform::spawn_result run_preprocessor(const std::vector<std::string>& programs,
                                        const argument_list& line, std::string& text,
                                        std::string& reasons) {
    platform::spawn_result child;
    for (const std::string& program : programs) {
        text.clear();
        child = platform::spawn_and_wait(program, line, &text);
        if (child.code >= 0) break;
        reasons += (reasons.empty() ? "" : "; ") + program + ": " + child.reason;
    }
    return child;
}

// The same with its standard error in the file `errors`.
platform::spawn_result run_quietly(const std::vector<std::string>& programs,
                                   const argument_list& line, std::string& text,
                                   std::string& reasons, const std::string& errors) {
    const platform::standard_error_to_file quiet(errors);
    return run_preprocessor(programs, line, text, reasons);
}

// The -I directories of a preprocessor line, in order.
std::vector<std::string> include_dirs(const argument_list& line) {
    std::vector<std::string> dirs;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::string& arg = line[i];
        if (arg == "-I" && i + 1 < line.size()) {
            dirs.push_back(line[++i]);
        } else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0) {
            dirs.push_back(arg.substr(2));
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
    const platform::scratch_file messages(beside);
    std::string ignored;
    std::string reasons;
    const platform::spawn_result child =
        run_quietly(programs, told, ignored, reasons, messages.name());
    if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
    return search_path_of(whole_file(messages.name()));
}

// Links for the headers that the preprocessor does not find, each to the
// file windres on Windows would read; empty when it finds none. The
// preprocessor is asked (-M -MG) which names it misses, until no new one
// is found. Which file included a name, whose directory comes first on
// Windows, is not in its answer: a name is looked for from the script's
// directory, then from that of each header read, in the order read, then
// in the -I directories, and last in the preprocessor's own.
std::unique_ptr<header_links> links_for_missing_headers(const std::vector<std::string>& programs,
                                                        const argument_list& line,
                                                        const std::string& script,
                                                        const std::string& beside) {
    std::unique_ptr<header_links> links;
    const platform::scratch_file answer(beside);
    const platform::scratch_file errors(beside);
    const std::vector<std::string> includes = include_dirs(line);
    std::optional<std::vector<std::string>> own;
    for (;;) {
        argument_list ask = line;
        if (links) ask.insert(ask.end(), {"-I", links->include_dir()});
        ask.insert(ask.end(), {"-M", "-MG", "-MF", answer.name()});
        std::string ignored;
        std::string reasons;
        const platform::spawn_result child =
            run_quietly(programs, ask, ignored, reasons, errors.name());
        if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
        if (child.code != 0) break;
        const std::string output = whole_file(answer.name());
        std::vector<std::string> dirs{platform::directory_part(script)};
        if (const auto rules = parse_dependency_rules(output, rule_syntax::GCC)) {
            for (const dependency_rule& rule : *rules) {
                for (const std::string& name : rule.prerequisites) {
                    if (!opens(name)) continue;
                    const std::string dir =
                        platform::directory_part(links ? links->real_file(name) : name);
                    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
                }
            }
        }
        const std::vector<std::string> missing = missing_headers(output, opens);
        if (missing.empty()) break;
        if (!own) own.emplace(search_path(programs, line, beside));
        for (const std::vector<std::string>* more : {&includes, &std::as_const(*own)}) {
            for (const std::string& dir : *more) {
                if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
            }
        }
        bool added = false;
        for (const std::string& name : missing) {
            const lookup_result found = find_header(name, dirs, opens, platform::directory_names);
            if (found.found.empty()) continue;
            if (!links) links = std::make_unique<header_links>(beside);
            if (links->add(name, platform::absolute_path(found.found))) {
                links->add_passed_over(found);
                added = true;
            }
        }
        // A name found in none of these may be in the directory of a
        // header linked now: the next answer tells.
        if (!added) break;
    }
    return links;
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
    // A name for the dependency output that no file holds yet: ext4
    // flushes a file that is cut to length 0 and written again (as gcc
    // opens its -MF file) when it is closed, which would cost the compile
    // a third of a millisecond.
    platform::scratch_file headers(channel);
    headers.vacate();

    std::vector<std::string> programs{job->preprocessor};
    argument_list line;
    if (job->preprocessor.empty()) {
        programs = default_preprocessors(job->windres);
        line = {"-E", "-xc", "-DRC_INVOKED"};
    }
    line.insert(line.end(), args.begin(), args.end());
    argument_list with_record = line;
    with_record.insert(with_record.end(), {"-MMD", "-MF", headers.name()});

    std::string text;
    platform::spawn_result child;
    std::string reasons;
    std::unique_ptr<header_links> links;
    // On POSIX a script written on Windows may name headers as only Windows
    // finds them. A run that finds every header needs nothing more, so the
    // first run is the compile's own, and only one that fails is followed
    // by the search for headers it missed; its messages wait until it is
    // known whether they are the compile's.
    if (!platform::backslash_separates_directories && job->preprocessor.empty()) {
        try {
            const platform::scratch_file errors(channel);
            child = run_quietly(programs, with_record, text, reasons, errors.name());
            if (child.code > 0 && child.interrupt == 0) {
                links = links_for_missing_headers(programs, line, script, channel);
            }
            if (links) {
                // Last of the -I directories, not -idirafter: those hold
                // system headers, which the record leaves out.
                argument_list again = line;
                again.insert(again.end(), {"-I", links->include_dir()});
                again.insert(again.end(), with_record.begin() + line.size(), with_record.end());
                reasons.clear();
                child = run_preprocessor(programs, again, text, reasons);
            } else {
                platform::write_stderr(whole_file(errors.name()));
            }
        } catch (const failure& f) {
            platform::write_stderr(name + ": " + f.message() + "\n");
            return 1;
        }
    } else {
        child = run_preprocessor(programs, with_record, text, reasons);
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
    } catch (const failure& f) {
        // The name of the working directory cannot be had.
        platform::write_stderr(name + ": " + f.message() + "\n");
        return 1;
    }
    std::string().swap(text);
    try {
        platform::write_stdout(out);
    } catch (const failure&) {
        // windres has gone, and says why itself, or was interrupted.
        return 1;
    }
    try {
        std::optional<std::vector<std::string>> read =
            headers_read(headers.name(), script, links.get());
        if (!read) {
            platform::write_stderr(name + ": the preprocessor's list of headers cannot be read\n");
            return 0;
        }
        findings.headers = std::move(*read);
        if (links) {
            findings.passed_over.insert(findings.passed_over.end(), links->passed_over().begin(),
                                        links->passed_over().end());
            findings.listings.insert(findings.listings.end(), links->listings().begin(),
                                     links->listings().end());
        }
        platform::append_to_file(channel, encode(findings));
    } catch (const failure& f) {
        // windres has its text: the compile goes on without a record.
        platform::write_stderr(name + ": " + f.message() + "\n");
    }
    return 0;
}

}  // namespace resweld::adapter
