#include "recording.h"

#include <limits>
#include <set>

#include "dependency_record.h"
#include "failure.h"
#include "platform.h"
#include "preprocessed_script.h"
#include "utf16.h"

namespace resweld::adapter {

namespace {

// Files the preprocessor writes, removed when done with.
class scratch_file {
public:
    explicit scratch_file(const std::string& beside)
        : name_(platform::create_scratch_beside(beside)) {}
    ~scratch_file() {
        try {
            platform::remove_file(name_);
        } catch (const failure&) {
        }
    }
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

bool is_file(const std::string& name) {
    try {
        return platform::file_stamp(name).has_value();
    } catch (const failure&) {
        return false;
    }
}

std::string whole_file(const std::string& name) {
    return platform::disk().read_prefix(name, std::numeric_limits<std::size_t>::max());
}

// Runs the preprocessor as windres does, its output and the headers it
// read going to the two files. Empty when it ran; else why none could be
// started.
std::string preprocess(const compile_job& job, const std::string& windres, const std::string& output,
                const std::string& headers) {
    std::vector<std::string> programs{job.preprocessor};
    argument_list args;
    if (job.preprocessor.empty()) {
        programs = default_preprocessors(windres);
        args = {"-E", "-xc", "-DRC_INVOKED"};
    }
    args.insert(args.end(), job.preprocessor_args.begin(), job.preprocessor_args.end());
    // Its warnings were windres's, and shown already.
    const argument_list own{"-w", "-MMD", "-MF", headers, "-o", output, job.compiled};
    args.insert(args.end(), own.begin(), own.end());
    std::string reasons;
    for (const std::string& program : programs) {
        const platform::spawn_result child = platform::spawn_and_wait(program, args);
        if (child.code == 0) return {};
        if (child.code > 0) {
            throw run_error(static_cast<std::int32_t>(child.code));
        }
        reasons += (reasons.empty() ? "" : "; ") + program + ": " + child.reason;
    }
    return "cannot start the preprocessor: " + reasons;
}

}  // namespace

readable_script::readable_script(compile_job& job) {
    if (!job.input_is_script) return;
    std::optional<std::string> utf8;
    try {
        const std::string mark = platform::disk().read_prefix(job.input, 2);
        if (mark == "\xFF\xFE" || mark == "\xFE\xFF") utf8 = utf16_as_utf8(whole_file(job.input));
    } catch (const failure&) {
        // windres will say what is wrong with it.
    }
    if (!utf8) return;
    copy_ = platform::create_scratch_beside(job.input);
    try {
        platform::write_file_at_once(copy_, *utf8);
    } catch (...) {
        platform::remove_file(copy_);
        throw;
    }
    job.compiled = copy_;
    job.windres_args[job.input_at] = job.input_prefix + copy_;
    if (!job.codepage_given) job.windres_args.insert(job.windres_args.end(), {"-c", "65001"});
    if (!job.input_format_given) job.windres_args.insert(job.windres_args.end(), {"-J", "rc"});
}

readable_script::~readable_script() {
    if (copy_.empty()) return;
    try {
        platform::remove_file(copy_);
    } catch (const failure&) {
    }
}

std::string write_record(const compile_job& job, const std::string& windres) {
    std::vector<std::string> read{job.input};
    if (job.input_is_script) {
        const scratch_file output(job.record);
        const scratch_file headers(job.record);
        const std::string not_started = preprocess(job, windres, output.name(), headers.name());
        if (!not_started.empty()) return not_started;
        const std::optional<std::vector<dependency_rule>> rules =
            parse_dependency_rules(whole_file(headers.name()));
        if (!rules) throw use_error("the preprocessor's list of headers cannot be read");
        for (const dependency_rule& rule : *rules) {
            for (const std::string& name : rule.prerequisites) {
                if (name != job.compiled) read.push_back(name);
            }
        }
        std::vector<std::string> dirs = job.include_dirs;
        const std::string script_dir = platform::directory_part(job.input);
        if (!script_dir.empty()) dirs.push_back(script_dir);
        for (const std::string& name : resource_file_names(whole_file(output.name()))) {
            const std::string found = find_resource_file(name, dirs, is_file);
            if (!found.empty()) read.push_back(found);
        }
    }
    dependency_rule rule{job.target, {}};
    std::set<std::string> listed;
    for (const std::string& name : read) {
        if (!is_file(name)) continue;
        std::string absolute = platform::absolute_path(name);
        if (listed.insert(absolute).second) rule.prerequisites.push_back(std::move(absolute));
    }
    const std::optional<std::string> text = format_dependency_rule(rule);
    if (!text) throw use_error("a file name holds a line break, which a record cannot hold");
    platform::write_file_at_once(job.record, *text);
    return {};
}

}  // namespace resweld::adapter
