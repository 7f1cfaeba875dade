#pragma once

// Freshness by content: a step whose target a compile record describes
// as it is now is due exactly when what that compile read is no longer
// there as it was.

#include <optional>
#include <string>

#include "compile_record.h"
#include "run_context.h"

namespace resweld {

// Whether `content` describes `output` as it is now: its output entry
// names `output` by absolute name, and the file is in the recorded state
// or, failing that, holds the recorded bytes.
bool describes_output(const compile_record& content, const std::string& output);

// Decides the step from `script` to `output` by the record `record`
// (`<output>.d`), when the record describes the output as it is: its
// output entry is `output` by absolute name, in the same state or, failing
// that, with the same bytes. The step is due when the record's script is
// not `script`, by absolute name: the output is another compile's.
// Otherwise it is due exactly when an input is gone, its bytes
// differ from the recorded digest, or its digest is unknown, or when a
// place the look-up passed over now holds a file. An input or output whose
// state is the recorded one is not read; one whose state changed but whose
// bytes did not gets its new state written into the record (in one step),
// so that the next run does not read it again. Empty when the record does
// not describe the step: the time stamps decide then.
std::optional<bool> due_by_content(const std::string& record, const std::string& script,
                                   const std::string& output, run_context& context);

// The same by the tool's own record of the step from the script to the
// object by rc and res2coff (record_origin::SCAN_RC), which names the
// script where res2coff's names the compiled resource; empty for any other
// record. due_by_content() takes such a record for another compile's.
std::optional<bool> due_by_own_record(const std::string& record, const std::string& script,
                                      const std::string& output, run_context& context);

}  // namespace resweld
