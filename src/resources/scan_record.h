#pragma once

// The tool's own record of an object where no compile left one that
// describes it: a prebuilt object linked as the time rules found it, or the
// output of a tool chain that writes no record (Microsoft's rc, a user's
// own rcl). It holds what the scan of the script knows, so that from then
// on content decides for every chain (content_freshness.h).

#include <cstdint>
#include <optional>
#include <string>

#include "run_context.h"

namespace resweld {

// The scan of `script` (script_dependencies in script_deps.h), once per
// run: the files it brings in, those read on the way digested as they
// were read, and the places where a name it looked up found nothing.
const run_context::scanned_script& scan_of(const std::string& script, run_context& context);

// Whether the record `record` on disk now describes `output` as it is: its
// output entry names `output` by absolute name, and the file is in the
// recorded state or holds the recorded bytes. With `compiles_only`, a
// record of the tool's own does not count: after a step it is to be
// written anew, what it knew of the inputs being older than the step.
bool record_describes(const std::string& record, const std::string& output,
                      bool compiles_only = false);

// One step as the tool's record tells it.
struct scanned_step {
    // The record's file, beside the output: `<output>.d`.
    std::string record;
    // What the step compiles: the script, whose inputs are the scan's, or
    // the compiled resource of res2coff's step, which is its only input.
    std::string source;
    bool source_is_script = true;
    std::string output;
    // The source was made by the step's own first program (the compiled
    // resource that rc or rcl -r wrote for res2coff): its time, within the
    // step, tells nothing of another writer.
    bool source_made_by_the_step = false;
};

// Writes the tool's record of `step`, marked as the scan's: the source and
// what the scan of a script finds (and what a record of make rules alone
// lists, when one counts), with their digests and states, the output's
// too, the places the scan passed over and the directories it listed;
// marked exact when the scan saw every file (run_context::scanned_script).
// An input not older than the output (may_postdate in compile_record.h),
// or changed since its digest, is recorded as unknown, and so is one
// written from `started` on (and not dated ahead), when the step that made
// the output began then (platform::file_system_now()); without it no step
// ran and the time rules vouched for the output. A record that cannot be
// written (a read-only tree, a name a make rule cannot carry) is left
// unwritten, and the time rules go on deciding.
void write_scan_record(const scanned_step& step, std::optional<std::int64_t> started,
                       run_context& context);

}  // namespace resweld
