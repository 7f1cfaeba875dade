#pragma once

#include <string>

namespace resweld::platform::win32 {

// The system's text for a Windows error code, without its closing full stop
// and line end; "system error N" when the system has none.
std::string error_text(unsigned long error);

}  // namespace resweld::platform::win32
