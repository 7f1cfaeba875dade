#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "compile_record.h"
#include "platform.h"

#include "1_plan_job.h"

namespace resweld::adapter {

// What the job's dependency record says after windres compiled it: the
// input, and for a script what the preprocessor standing in the compile
// found it read (the headers, the files its statements name, as windres
// opened them); only files that exist, as absolute names. For the resource
// tools' command lines the record describes the compile whole
// (compile_record.h): each input's digest and state, `started`
// (platform::file_system_now() before windres ran) and the input's version then
// telling an input that changed during the compile; the places windres's
// look-up passed over; the output's digest and state, from `written`, the
// file windres wrote (the target, or the file that is to take its place).
// gprbuild's depfile is the make rule alone.
struct planned_record {
    // Empty when there can be none, and then `not_recorded` says why, for a
    // line on standard error: the compile stands, and without a record
    // resweld falls back to its own scan and gprbuild compiles again each
    // time.
    std::optional<std::string> text;
    std::string not_recorded;
    // The record whole, for the resource tools' lines.
    std::optional<compile_record> whole;
    // Then the new file beside the record that its text is to be written
    // into, when one could be made (platform::write_file_at_once()).
    std::unique_ptr<platform::scratch_file> file;
};

// Fails with the failure of a read that went wrong.
planned_record plan_record(const compile_job& job, const std::string& channel,
                           std::int64_t started,
                           const std::optional<platform::file_version>& input_before,
                           const std::string& written);

}  // namespace resweld::adapter
