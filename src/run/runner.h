#pragma once

#include <cstddef>
#include <string>

#include "argument_list.h"
#include "run_context.h"

namespace resweld {

// The echo text may hold at most this many characters; the program name in
// front of it does not count.
constexpr std::size_t echo_limit = 200;

// The echo text: one blank before each argument, nothing quoted. Fails with
// range_error when it would pass echo_limit.
std::string to_string(const argument_list& args);

// Maps the process service's result to a return code: a child that could
// not be started, or whose code reads as negative, counts as 4.
std::int32_t return_code(std::int64_t raw);

// Echoes and runs one child program, waits for it, stores its return code
// in context.status, and raises run_error when that code is not 0 (with
// the interrupt that ended the child, if one did).
void run(const std::string& program, const argument_list& args, run_context& context);

// Runs a step that writes `target` as run() does. When the step fails
// after changing `target` (making it, or giving it a new stamp or size),
// `target` is removed, and a line on standard error says so: a part of an
// output must not pass for a fresh one at the next run. A target the step
// did not touch stays.
void run_step(const std::string& program, const argument_list& args, const std::string& target,
              run_context& context);

}  // namespace resweld
