#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "resource_kind.h"
#include "run_context.h"

namespace resweld {

// Whether a source stamp counts as newer than a target stamp: odd stamps
// round up to the next even second, and a stamp the platform cannot split
// into calendar fields is older than every one it can.
bool stamp_is_newer(std::int64_t source, std::int64_t target);

// Brings base.rbj up to date. The kind of file the reference names picks
// the steps (reference_steps): a script's tests the script against the
// object; a compiled resource's tests the script against the compiled
// resource, then that against the object. Each step is decided by the
// first row of the decision table (doc/freshness.md) that holds: no
// source, no step; no target, due; a target settled earlier in this run
// (run_context::settled), fresh; then the records beside the target and
// beside what it was made from (content_freshness.h): any that describes
// it may make it due, exact ones alone may call it fresh; else the time
// rules: the source newer than the target, or for a step from the script a
// file it brings in newer (those the record of the compile that made the
// target lists, gone counting as newer, or without one the scan's). Where
// no record describes a target afterwards, the tool writes its own
// (scan_record.h). With context.explain each step's row is told on
// standard error. context.compiler picks the programs (step_lines). A
// failing tool stops everything with its run_error.
void update(const std::string& base, resource_kind referenced, run_context& context);

}  // namespace resweld
