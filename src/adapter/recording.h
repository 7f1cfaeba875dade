#pragma once

#include <string>

#include "windres_command.h"

namespace resweld::adapter {

// The job's script as windres can read it. windres reads no UTF-16, which
// Microsoft's resource compiler writes: such a script (with its byte-order
// mark) is copied beside itself as UTF-8, and the job's windres arguments
// name the copy, with the UTF-8 code page and the script's input format
// unless the line chose them. The copy goes when this does.
class readable_script {
public:
    explicit readable_script(compile_job& job);
    ~readable_script();
    readable_script(const readable_script&) = delete;
    readable_script& operator=(const readable_script&) = delete;

private:
    std::string copy_;
};

// Writes the job's dependency record after windres compiled it: the
// script, the headers its preprocessor read (run again as windres ran it,
// with -MMD, so that system headers drop out), and the files its
// statements name in the preprocessed text, found where windres finds
// them; only files that exist, as absolute names, the record put in place
// in one step. `windres` is the program that ran, whose name picks the
// preprocessor. When no preprocessor can be started it writes none and
// says why: without a record resweld falls back to its own scan, and
// gprbuild compiles again each time, so nothing is missed. Fails with the
// failure of the step that went wrong otherwise.
std::string write_record(const compile_job& job, const std::string& windres);

}  // namespace resweld::adapter
