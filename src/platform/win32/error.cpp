#include "error.h"

#include <windows.h>

namespace resweld::platform::win32 {

std::string error_text(unsigned long error) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' ||
                     text[n - 1] == '.')) {
        --n;
    }
    if (n == 0) return "system error " + std::to_string(error);
    return std::string(text, n);
}

}  // namespace resweld::platform::win32
