#pragma once

// llvm-windres 14 runs clang whatever --preprocessor names, so the copy of
// the adapter never stands in its compile: windres compiles alone, and the
// record comes from the adapter's own run of that clang afterwards.

#include <optional>
#include <string>

#include "1_plan_job.h"
#include "2_stand_in_channel.h"
#include "5_backend_windres.h"

namespace resweld::adapter {

// What a compile by `windres`, an llvm-windres that runs no preprocessor
// but its own, read: that preprocessor run again as windres ran it, with
// its dependency output, and each statement's file looked up as
// llvm-windres does. Empty when that run fails; scratch files go beside
// `beside`.
std::optional<preprocessor_findings> own_preprocessor_findings(const compile_job& job,
                                                               const std::string& windres,
                                                               const windres_backend& backend,
                                                               const std::string& beside,
                                                               bool system_headers);

}  // namespace resweld::adapter
