#pragma once

// The files a compile read, from the dependency record that the windres
// adapters write beside its output (`<output>.d`).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_context.h"

namespace resweld {

// The files `record` lists besides `script`, when the record counts: it is
// there, readable and well formed, and not older than `output_stamp`, the
// stamp of the output it describes (none when that output is missing: no
// record counts then). Empty when it does not count. Each record is read
// once per run: later calls give what the first found.
const std::optional<std::vector<std::string>>& recorded_dependencies(
    const std::string& record, std::optional<std::int64_t> output_stamp, const std::string& script,
    run_context& context);

}  // namespace resweld
