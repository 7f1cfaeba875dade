#include "3_preprocessor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "adapter_files.h"
#include "dependency_record.h"
#include "failure.h"
#include "4_lookup_header_links.h"
#include "platform.h"
#include "2_stand_in_channel.h"
#include "resource_lookup.h"
#include "5_backend_windres.h"
#include "1_plan_job.h"
#include "1_plan_options.h"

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
        run_quietly(programs, told, ignored, reasons, messages.name());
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

// Links, made before the preprocessor runs, for the headers that the
// #include lines of the script and of each header of the user's that they
// bring in name as only Windows finds them; null when there are none. A
// name is taken as the preprocessor would find it as written: a "..."
// name beside the including file (unless that is reached through a link,
// whose directory holds none of the user's), then in the -I directories.
// One it does not find so is looked for as Windows does: a "..." name
// from the including file's directory, those of the files that included
// it, the script's, then the -I directories, where a <...> name is looked
// for; a name of capitals or backslashes found in none of them, in the
// preprocessor's own, where <Windows.h> is. A name that the user's
// directories hold in other letters is not asked of the preprocessor's own
// (that would cost a run of it): the user's file is taken.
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

// More links for the headers that the preprocessor still does not find,
// each to the file windres on Windows would read: for names the #include
// lines do not show (made by a macro). True when any was added. The
// preprocessor is asked (-M -MG) which names it misses, until no new one
// is found. Which file included a name, whose directory comes first on
// Windows, is not in its answer: a name is looked for from the script's
// directory, then from that of each header read, in the order read, then
// in the -I directories, and last in the preprocessor's own.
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
            run_quietly(programs, ask, ignored, reasons, errors.name());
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

// What windres handed the preprocessor: the script, where the text goes
// (empty for standard output), and the arguments to pass on, the script
// last. How it was handed tells the windres: GNU windres hands `ARGS
// SCRIPT` and reads standard output, llvm-windres `ARGS SCRIPT -o FILE`
// and reads FILE. A GNU line ends in the script, never in "-o" and a name.
struct preprocessor_call {
    std::string script;
    std::string output;
    argument_list args;

    bool by_llvm() const { return !output.empty(); }
};

preprocessor_call read_call(const argument_list& args) {
    preprocessor_call call{args.back(), {}, args};
    const std::size_t n = args.size();
    if (n >= 3 && args[n - 2] == "-o" && !args[n - 1].empty()) {
        call.script = args[n - 3];
        call.output = args[n - 1];
        call.args.resize(n - 2);
    }
    return call;
}

// Whether the line chooses for itself whether messages are coloured.
bool chooses_colour(const argument_list& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        for (const char* option : {"-fdiagnostics-color", "-fno-diagnostics-color",
                                   "-fcolor-diagnostics", "-fno-color-diagnostics"}) {
            if (arg.compare(0, std::char_traits<char>::length(option), option) == 0) return true;
        }
        return false;
    });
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

namespace {

// How a run as the preprocessor ends; ended() turns each into what is said
// and the exit status.
enum class ending {
    DONE,
    NO_ARGUMENTS,
    // A failure before windres had its text; `detail` is its message.
    FAILED,
    NO_JOB,
    // `detail`: why none of the preprocessors started.
    CANNOT_START,
    // `code`: the interrupt that ended the preprocessor.
    INTERRUPTED,
    // `code`: the preprocessor's own exit code.
    PREPROCESSOR_FAILED,
    // windres went while it was being handed the text.
    WINDRES_GONE,
    // windres has its text, the channel no findings: the compile goes on
    // without a record.
    NO_HEADER_LIST,
    NO_RECORD,
};

struct outcome {
    ending how;
    std::string detail{};
    int code = 0;
};

// Nothing when the run goes on to the next step.
using step_end = std::optional<outcome>;

// The steps of one run, in the order run_as_preprocessor takes them; each
// leaves what the next needs in its members.
class preprocessor_run {
public:
    preprocessor_run(const std::string& channel, const argument_list& args)
        : channel_(channel), args_(args) {}

    outcome result() {
        if (args_.empty()) return {ending::NO_ARGUMENTS};
        if (step_end end = read_job()) return *end;
        choose_preprocessor();
        if (step_end end = run()) return *end;
        if (step_end end = rewrite()) return *end;
        if (step_end end = hand_over()) return *end;
        return record();
    }

private:
    // What scratch files and links go beside.
    const std::string& beside() const { return job_->beside.empty() ? channel_ : job_->beside; }

    step_end read_job() {
        try {
            job_ = decode_job(whole_file(channel_));
        } catch (const failure& f) {
            return outcome{ending::FAILED, f.message()};
        }
        if (!job_) return outcome{ending::NO_JOB};
        call_ = read_call(args_);
        return std::nullopt;
    }

    // The programs to try, in order, and the line each is run with, the
    // options for its dependency output apart.
    void choose_preprocessor() {
        // In memory, or a name that no file holds yet: ext4 flushes a file
        // that is cut to length 0 and written again (as gcc opens its -MF
        // file) when it is closed, which would cost the compile a third of
        // a millisecond.
        headers_.emplace(beside());
        headers_->vacate();

        programs_ = {job_->preprocessor};
        if (job_->preprocessor.empty() && call_.by_llvm()) {
            // Only llvm-windres 15 and later run this so. Which clang it runs
            // depends on LLVM's major version, which only its --version tells.
            const int major = probe_windres(job_->windres).llvm_major;
            programs_ = llvm_preprocessors(job_->windres, major, job_->llvm_target);
            line_ = llvm_preprocessor_options(job_->llvm_target);
        } else if (job_->preprocessor.empty()) {
            programs_ = default_preprocessors(job_->windres);
            line_ = {"-E", "-xc", "-DRC_INVOKED"};
        }
        // Its messages reach the terminal through a file, where gcc and clang
        // would not colour them of themselves.
        if (job_->preprocessor.empty() && job_->colour && !chooses_colour(call_.args)) {
            line_.push_back("-fdiagnostics-color=always");
        }
        line_.insert(line_.end(), call_.args.begin(), call_.args.end());
        record_options_ = {job_->system_headers ? "-MD" : "-MMD", "-MF", headers_->name()};
    }

    // On POSIX a script written on Windows may name headers as only Windows
    // finds them, which the run with links for them covers.
    step_end run() {
        if (!platform::backslash_separates_directories && job_->preprocessor.empty()) {
            try {
                run_with_links();
            } catch (const failure& f) {
                return outcome{ending::FAILED, f.message()};
            }
        } else {
            argument_list with_record = line_;
            with_record.insert(with_record.end(), record_options_.begin(), record_options_.end());
            child_ = run_preprocessor(programs_, with_record, text_, reasons_);
        }
        if (child_.code < 0) return outcome{ending::CANNOT_START, reasons_};
        if (child_.interrupt != 0) return outcome{ending::INTERRUPTED, {}, child_.interrupt};
        if (child_.code != 0) {
            return outcome{ending::PREPROCESSOR_FAILED, {}, static_cast<int>(child_.code)};
        }
        return std::nullopt;
    }

    // The #include lines tell most of the headers named as only Windows
    // finds them before the run, so that the compile runs the preprocessor
    // once; only a run that still fails is followed by the search for
    // headers it missed (a name a macro makes). Its messages wait until it
    // is known whether they are the compile's, and name the user's files,
    // not the links.
    void run_with_links() {
        links_ = written_headers(programs_, line_, call_.script, beside()).links();
        std::string messages;
        const auto compile = [&] {
            // Last of the -I directories, not -idirafter: those hold
            // system headers, which the record leaves out.
            argument_list with_links = line_;
            if (links_) with_links.insert(with_links.end(), {"-I", links_->include_dir()});
            with_links.insert(with_links.end(), record_options_.begin(), record_options_.end());
            reasons_.clear();
            const platform::memory_file errors(beside());
            child_ = run_quietly(programs_, with_links, text_, reasons_, errors.name());
            messages = whole_file(errors.name());
        };
        compile();
        if (child_.code > 0 && child_.interrupt == 0 &&
            link_missing_headers(programs_, line_, call_.script, beside(), links_)) {
            compile();
        }
        platform::write_stderr(links_ ? links_->shown(messages, false) : messages);
        if (links_ && child_.code == 0) text_ = links_->shown(text_, true);
    }

    // Each file a statement names, as the absolute name of the file
    // windres's look-up finds.
    step_end rewrite() {
        try {
            const std::vector<named_file> names = resource_file_names(text_);
            std::vector<std::string> replacements;
            replacements.reserve(names.size());
            resolver files(call_.by_llvm() ? job_->llvm_search : job_->search, findings_);
            for (const named_file& named : names) replacements.push_back(files.replacement(named.name));
            out_ = rewritten_text(text_, names, replacements);
        } catch (const failure& f) {
            // The name of the working directory cannot be had.
            return outcome{ending::FAILED, f.message()};
        }
        std::string().swap(text_);
        return std::nullopt;
    }

    step_end hand_over() {
        try {
            if (call_.output.empty()) {
                platform::write_stdout(out_);
            } else {
                platform::append_to_file(call_.output, out_);
            }
        } catch (const failure&) {
            // windres has gone, and says why itself, or was interrupted.
            return outcome{ending::WINDRES_GONE};
        }
        return std::nullopt;
    }

    // What the compile read, into the channel.
    outcome record() {
        try {
            std::optional<std::vector<std::string>> read =
                headers_read(headers_->name(), call_.script, links_.get());
            if (!read) return {ending::NO_HEADER_LIST};
            findings_.headers = std::move(*read);
            if (call_.by_llvm()) {
                for (std::string& header : findings_.headers) header = file_clang_named(header);
            }
            if (links_) {
                findings_.passed_over.insert(findings_.passed_over.end(),
                                             links_->passed_over().begin(),
                                             links_->passed_over().end());
                findings_.listings.insert(findings_.listings.end(), links_->listings().begin(),
                                          links_->listings().end());
            }
            platform::append_to_file(channel_, encode(findings_));
        } catch (const failure& f) {
            return {ending::NO_RECORD, f.message()};
        }
        return {ending::DONE};
    }

    const std::string& channel_;
    const argument_list& args_;
    std::optional<preprocessor_job> job_;
    preprocessor_call call_;
    std::optional<platform::memory_file> headers_;
    std::vector<std::string> programs_;
    argument_list line_;
    argument_list record_options_;
    std::string text_;
    platform::spawn_result child_;
    std::string reasons_;
    std::unique_ptr<header_links> links_;
    preprocessor_findings findings_;
    std::string out_;
};

// The exit status of an outcome, after saying what it needs said.
int ended(const std::string& name, const std::string& channel, const outcome& end) {
    const auto say = [&](const std::string& message) {
        platform::write_stderr(name + ": " + message + "\n");
    };
    switch (end.how) {
    case ending::DONE:
        return 0;
    case ending::NO_ARGUMENTS:
        return 2;
    case ending::FAILED:
        say(end.detail);
        return 1;
    case ending::NO_JOB:
        say(channel + " holds no job for the preprocessor");
        return 1;
    case ending::CANNOT_START:
        say("cannot start the preprocessor: " + end.detail);
        return 127;
    case ending::INTERRUPTED:
        platform::end_by_interrupt(end.code);
    case ending::PREPROCESSOR_FAILED:
        return end.code;
    case ending::WINDRES_GONE:
        return 1;
    case ending::NO_HEADER_LIST:
        say("the preprocessor's list of headers cannot be read");
        return 0;
    case ending::NO_RECORD:
        say(end.detail);
        return 0;
    }
    return 1;
}

}  // namespace

int run_as_preprocessor(const std::string& name, const std::string& channel,
                        const argument_list& args) {
    // A windres that has gone must not end this by SIGPIPE, before the
    // scratch files are removed.
    platform::init_console();
    int status = 0;
    {
        // Its scratch files go before the channel is marked.
        preprocessor_run run(channel, args);
        status = ended(name, channel, run.result());
    }
    if (status != 0) {
        try {
            // Told from a windres that never ran this.
            platform::append_to_file(channel, failed_mark());
        } catch (const failure&) {
        }
    }
    return status;
}

}  // namespace resweld::adapter
