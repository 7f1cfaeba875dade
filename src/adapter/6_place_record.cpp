#include "6_place_record.h"

#include <memory>
#include <set>

#include "2_stand_in_channel.h"
#include "6_place_content_record.h"
#include "adapter_files.h"
#include "compile_record.h"
#include "dependency_record.h"
#include "failure.h"
#include "platform.h"
#include "utf16.h"

namespace resweld::adapter {

namespace {

// Which name a record of the job cannot hold, and what in it.
std::string why_not_recorded(const compile_job& job, const std::vector<compile_input>& inputs) {
    const target_writing writing = job.whole_record       ? target_writing::ESCAPED
                                   : job.rule_target.empty() ? target_writing::AS_IT_STANDS
                                                             : target_writing::MAKE_TEXT;
    const std::string& target = job.rule_target.empty() ? job.target : job.rule_target;
    std::string why = why_not_in_a_rule(target, true, writing);
    if (!why.empty()) {
        return (job.rule_target.empty() ? "the output's name " : "the rule's target ") +
               quoted(target) + " " + why;
    }
    for (const compile_input& file : inputs) {
        why = why_not_in_a_rule(file.name, false);
        if (!why.empty()) return "the name " + quoted(file.name) + " " + why;
    }
    return "a name holds what a make rule cannot";
}

}  // namespace

planned_record plan_record(const compile_job& job, const std::string& channel,
                           std::int64_t started,
                           const std::optional<platform::file_version>& input_before,
                           const std::string& written) {
    planned_record planned;
    std::vector<std::string> read{job.input};
    std::vector<std::string> passed_over;
    std::vector<recorded_listing> listings;
    if (job.input_is_script) {
        std::optional<preprocessor_findings> findings;
        try {
            findings = decode_findings(whole_file(channel));
        } catch (const failure&) {
        }
        if (!findings) {
            planned.not_recorded = "the preprocessor said nothing of what the compile read";
            return planned;
        }
        read.insert(read.end(), findings->headers.begin(), findings->headers.end());
        read.insert(read.end(), findings->files.begin(), findings->files.end());
        passed_over = std::move(findings->passed_over);
        listings = std::move(findings->listings);
    }
    const std::string input = platform::absolute_path(job.input);
    std::vector<compile_input> inputs;
    std::set<std::string> listed;
    for (const std::string& name : read) {
        std::string absolute = platform::absolute_path(name);
        if (listed.count(absolute)) continue;
        compile_input file{absolute, absolute == input ? input_before : std::nullopt};
        // The whole record's inputs are digested as they are found to open:
        // one open each.
        if (job.whole_record) {
            file.digested = platform::opened_as_recorded(absolute, &file.read);
            if (!file.digested) continue;
        } else if (!opens(name)) {
            continue;
        }
        listed.insert(absolute);
        inputs.push_back(std::move(file));
    }
    if (job.whole_record) {
        record_file into{job.record};
        planned.whole = make_compile_record(job.target, job.input, inputs, passed_over, started,
                                            written, &into);
        planned.file = std::move(into.made);
        planned.whole->listings = std::move(listings);
        planned.text = format_compile_record(*planned.whole);
    } else {
        dependency_rule rule{job.rule_target.empty() ? job.target : job.rule_target, {}};
        for (const compile_input& file : inputs) rule.prerequisites.push_back(file.name);
        planned.text = format_dependency_rule(
            rule, job.rule_target.empty() ? target_writing::AS_IT_STANDS : target_writing::MAKE_TEXT);
    }
    if (!planned.text) {
        planned.whole.reset();
        planned.not_recorded = why_not_recorded(job, inputs);
    }
    return planned;
}

}  // namespace resweld::adapter
