#pragma once

// Freshness by content: what the record beside an output says of it, when
// it describes the output as it is now.

#include <cstddef>
#include <string>

#include "compile_record.h"
#include "run_context.h"

namespace resweld {

// Whether `content` describes `output` as it is now: its output entry
// names `output` by absolute name, and the file is in the recorded state
// or, failing that, holds the recorded bytes.
bool describes_output(const compile_record& content, const std::string& output);

// What a record says of the output beside it.
struct record_verdict {
    // The record describes the output as it is now (describes_output); all
    // else is meaningless without.
    bool describes = false;
    // Lists every file the compile read (compile_record::exact).
    bool exact = false;
    // Written by the tool from the scan, not by a compile.
    bool scanned = false;
    // The file it was made from, by absolute name.
    std::string script;
    // A listed input is gone, holds other bytes, or is unknown; a place
    // passed over now holds a file; a listed directory holds other names.
    bool due = false;
    // When due, what: "hello.ico changed (its bytes)".
    std::string why;
    // How many inputs it lists, the script among them.
    std::size_t inputs = 0;
};

// The verdict of the record `record` (`<output>.d`) on `output`, read once
// per run (a record of another tree read as rebased onto this one). An
// input or output whose state is the recorded one is not read; one whose
// state changed but whose bytes did not gets its new state written into the
// record (in one step), so that the next run does not read it again.
record_verdict judge_record(const std::string& record, const std::string& output,
                            run_context& context);

// `name` as a message names it: from the working directory when it lies
// under it, else whole.
std::string shown_name(const std::string& name);

}  // namespace resweld
