#pragma once

// A windres line that asks the preprocessor for a dependency file, as
// build tools do (`--preprocessor-arg=-MD --preprocessor-arg=-MF...`):
// the adapter answers it with every file the compile read, not the
// headers alone.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cstdint>

#include "1_plan_job.h"
#include "argument_list.h"
#include "platform.h"

namespace resweld::adapter {

struct depfile_request {
    // The -MF file, and the rule's target as make text, as gcc writes it:
    // the -MT names as they stand and the -MQ names quoted for make, or
    // windres's output quoted when the line names none.
    std::string file;
    std::string target;
    // -MD, not -MMD: system headers such as <windows.h> are listed too.
    bool system_headers = false;
    // The arguments taken out, each with its place among the user's
    // arguments as they stood, in order.
    std::vector<std::pair<std::size_t, std::string>> taken{};
};

// The request in the job's --preprocessor-arg arguments (-MD or -MMD with
// -MF FILE or -MFFILE; -MT, -MQ, -MP), taken out of the user's
// arguments so that the preprocessor writes no file of its own; empty,
// the job as it was, when the line asks for no dependency file.
std::optional<depfile_request> take_depfile_request(compile_job& job);

// Puts the request back in the job, for a compile the adapter does not
// stand in: the preprocessor then writes the file itself. Each argument
// goes back to its place among the user's arguments.
void give_back(compile_job& job, const depfile_request& request);

}  // namespace resweld::adapter
