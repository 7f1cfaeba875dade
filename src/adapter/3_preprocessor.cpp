#include "3_preprocessor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "2_stand_in_channel.h"
#include "3_preprocessor_findings.h"
#include "4_lookup_header_links.h"
#include "4_lookup_windows_headers.h"
#include "5_backend_windres.h"
#include "adapter_files.h"
#include "failure.h"
#include "platform.h"

namespace resweld::adapter {

namespace {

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
        links_ = link_written_headers(programs_, line_, call_.script, beside());
        std::string messages;
        const auto compile = [&] {
            // Last of the -I directories, not -idirafter: those hold
            // system headers, which the record leaves out.
            argument_list with_links = line_;
            if (links_) with_links.insert(with_links.end(), {"-I", links_->include_dir()});
            with_links.insert(with_links.end(), record_options_.begin(), record_options_.end());
            reasons_.clear();
            const platform::memory_file errors(beside());
            child_ = run_preprocessor(programs_, with_links, text_, reasons_, errors.name());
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
            statement_files files(call_.by_llvm() ? job_->llvm_search : job_->search, findings_);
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
            const bool by_llvm = call_.by_llvm();
            const header_links* links = links_.get();
            std::optional<std::vector<std::string>> read =
                headers_read(headers_->name(), call_.script, [&](const std::string& name) {
                    const std::string file = links ? links->real_file(name) : name;
                    return by_llvm ? file_clang_named(file) : file;
                });
            if (!read) return {ending::NO_HEADER_LIST};
            findings_.headers = std::move(*read);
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
