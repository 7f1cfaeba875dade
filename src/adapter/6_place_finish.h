#pragma once

// The end of a good compile: what it read recorded, and put in place with
// its output; then the dependency file the line asked its preprocessor
// for, answered with the same files.

#include <cstdint>
#include <optional>
#include <string>

#include "1_plan_depfile_request.h"
#include "1_plan_job.h"
#include "6_place_output.h"
#include "platform.h"

namespace resweld::adapter {

// The end of a good compile of `job` by the adapter started as `name`: its
// record planned (6_place_record.h) and put in place with the output. The
// adapter's exit status; a line on standard error for a record that cannot
// be, and for a failure, which leaves the old target and record as they
// were, or no target.
int finish_compile(const std::string& name, const compile_job& job, output_swap& swap,
                   const std::string& channel, std::int64_t started,
                   const std::optional<platform::file_version>& input_before);

// After a good compile whose record is another file: the request's file
// written with the make rule of every file the compile read (`channel`
// holds what the preprocessor found). The exit status, with a line on
// standard error when the file cannot be written.
int answer_depfile_request(const std::string& name, const compile_job& job,
                           const depfile_request& request, const std::string& channel,
                           std::int64_t started,
                           const std::optional<platform::file_version>& input_before);

}  // namespace resweld::adapter
