#pragma once

#include <cstdint>
#include <string>

namespace resweld {

// The line for standard error when a child ended with a Windows status
// of 0x80000000 or more (an exception such as a breakpoint, or an error):
// its return code is 4 like a failed start, so this line tells a crash
// apart, e.g. "resweld: gnatlink ended with code 0xC0000005 (access violation)".
// Empty for any other result of the process service. `reporter` is the
// program that says so.
std::string crash_notice(const std::string& program, std::int64_t raw,
                         const std::string& reporter = "resweld");

}  // namespace resweld
