#pragma once

#include <string>

#include "failure.h"

namespace resweld {

// The failure report as written to standard output, its final line feed
// included. Failures other than run_error carry the "Err:" prefix.
std::string failure_report(const failure& f, bool unexpected);

// The last-resort notice for standard error, used when the report itself
// could not be written.
std::string last_resort_notice(const failure& f);

}  // namespace resweld
