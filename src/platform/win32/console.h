#pragma once

#include <string>
#include <string_view>

namespace resweld::platform::win32 {

// `text`, in the code page `code_page` (the process's: UTF-8 under the
// programs' manifest), as UTF-16 for WriteConsoleW, with each line feed
// that has no carriage return before it made CR LF as a text stream makes
// it. Bytes that are no character of the code page become U+FFFD.
std::wstring console_text(std::string_view text, unsigned code_page);

}  // namespace resweld::platform::win32
