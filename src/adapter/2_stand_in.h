#pragma once

// The adapter stands in windres's compile as its preprocessor without
// asking windres first which one it is: it tells the copy what either
// convention needs, and the copy tells GNU windres from llvm-windres by how
// it is called. GNU windres is never asked; the copy asks llvm-windres 15
// and later their --version, whose LLVM major version picks the clang that
// windres would run. A windres that never runs the copy (llvm-windres 14,
// which runs clang whatever --preprocessor names) is told after the fact:
// the compile failed and the copy said nothing. Only then is that windres
// asked what it is, and, where it cannot take the adapter, it compiles
// again as it would alone, the failed try's messages kept from the user.

#include <memory>
#include <optional>
#include <string>

#include "1_plan_depfile_request.h"
#include "1_plan_job.h"
#include "5_backend_windres.h"
#include "platform.h"

namespace resweld::adapter {

// Makes the adapter windres's preprocessor in the job, when it compiles a
// script and the adapter can stand there, and returns the channel to the
// copy that windres runs; null otherwise, with the job as windres alone
// would run it (the line's --preprocessor and `request` given back) and
// no record.
std::unique_ptr<platform::memory_file> stand_in_the_compile(
    compile_job& job, const std::string& name, const std::string& windres,
    const std::optional<depfile_request>& request);

struct windres_run {
    platform::spawn_result child;
    // Set when the windres ran no preprocessor but its own and compiled
    // alone, the record kept: for own_preprocessor_findings().
    std::optional<windres_backend> alone;
};

// Runs windres for the job, in whose compile `channel` (null for none)
// stands; what a descendant started ends before this returns. Fails as
// spawn_and_wait() does.
windres_run run_windres(const std::string& name, const std::string& windres, compile_job& job,
                        const platform::memory_file* channel,
                        const std::optional<depfile_request>& request);

// Whether windres on POSIX, which hands its preprocessor's name to the
// shell (in quotes when it holds a blank), runs `program` by that name:
// letters, digits, blanks and the punctuation of ordinary paths, nothing a
// shell acts on. On Windows 2_stand_in_windows_start.h tells.
bool survives_windres_command_line(const std::string& program);

// Makes `program` windres's preprocessor in the job, and `switch_argument`
// the first argument windres hands it; with `use_temp_file`, windres also
// told to run it without a shell (2_stand_in_windows_start.h).
void stand_as_preprocessor(compile_job& job, const std::string& program,
                           const std::string& switch_argument, bool use_temp_file = false);

}  // namespace resweld::adapter
