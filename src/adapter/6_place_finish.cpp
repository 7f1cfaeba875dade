/*
 * Ends a good compile in two steps that both draw on what the preprocessor left in the channel.
 * The first plans the record and puts it in place with the output; the second plans again under
 * the requested file and target names, and writes that text as the dependency file. Failures
 * become a line on standard error and exit status 1.
 */
#include "6_place_finish.h"

#include "6_place_record.h"
#include "failure.h"

namespace resweld::adapter {

int finish_compile(const std::string& name, const compile_job& job, output_swap& swap,
                   const std::string& channel, std::int64_t started,
                   const std::optional<platform::file_version>& input_before) {
    planned_record planned;
    try {
        if (!job.record.empty()) {
            // The output is digested where windres wrote it, since it may not have its final name
            // until put_in_place().
            planned = plan_record(job, channel, started, input_before, swap.written());
        }
    } catch (const failure& f) {
        platform::write_stderr(name + ": cannot record what " + job.input + " brings in: " +
                               f.message() + "\n");
        return 1;
    }
    // Not a failure: the output is still put in place below, and the status stays 0.
    if (!planned.not_recorded.empty()) {
        platform::write_stderr(name + ": no dependency record for " + job.input + ": " +
                               planned.not_recorded + "\n");
    }
    try {
        swap.put_in_place(planned);
    } catch (const failure& f) {
        platform::write_stderr(name + (swap.swaps() ? ": cannot put " + job.target + " in place: "
                                                    : ": cannot record what " + job.input +
                                                          " brings in: ") +
                               f.message() + "\n");
        return 1;
    }
    return 0;
}

int answer_depfile_request(const std::string& name, const compile_job& job,
                           const depfile_request& request, const std::string& channel,
                           std::int64_t started,
                           const std::optional<platform::file_version>& input_before) {
    // The job is copied because only the names and the form of the record differ; the caller's job
    // keeps its own.
    compile_job asked = job;
    asked.record = request.file;
    asked.rule_target = request.target;
    asked.whole_record = false;
    try {
        // Here the output is read under its final name, so finish_compile() has to come first.
        const planned_record planned = plan_record(asked, channel, started, input_before, job.target);
        if (!planned.text) {
            platform::write_stderr(name + ": no dependency file " + request.file + ": " +
                                   planned.not_recorded + "\n");
            return 0;
        }
        platform::write_file_at_once(request.file, *planned.text);
    } catch (const failure& f) {
        platform::write_stderr(name + ": cannot write the dependency file " + request.file + ": " +
                               f.message() + "\n");
        return 1;
    }
    return 0;
}

}  // namespace resweld::adapter
