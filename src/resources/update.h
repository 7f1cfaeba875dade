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
// resource, then that against the object. A step whose target the record
// of the compile that made it describes is decided by content
// (content_freshness.h); the rest as follows. A step from the script is also
// due when a file the script brings in is newer than its target: a file
// that the record of the compile that made the target lists (due, too,
// when such a file is gone), or without a record that counts, a file the
// scan of the script finds.
// context.compiler picks the programs (step_lines). A failing tool stops
// everything with its run_error.
void update(const std::string& base, resource_kind referenced, run_context& context);

}  // namespace resweld
