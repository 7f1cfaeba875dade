#pragma once

// The files a compile read, from the dependency record that the windres
// adapters write beside its output (`<output>.d`).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_context.h"

namespace resweld {

// `name` by the absolute name a record gives it; empty when that cannot be
// known (the working directory is gone), which matches no record's name.
std::string absolute_or_empty(const std::string& name);

// The record `record` as this run first read it: the text is read once
// per run, whatever asks.
run_context::known_record& known_record_of(const std::string& record, run_context& context);

// The files `record` lists besides `script`, when the record counts: it is
// there, readable and well formed, not older than `output_stamp`, the
// stamp of the output it describes (none when that output is missing: no
// record counts then), and, when it describes the compile whole, a record
// of `script` compiled to `output` by their absolute names (a record
// copied with its tree names the files of the tree it came from). Empty
// when it does not count.
std::optional<std::vector<std::string>> recorded_dependencies(
    const std::string& record, std::optional<std::int64_t> output_stamp, const std::string& script,
    const std::string& output, run_context& context);

}  // namespace resweld
