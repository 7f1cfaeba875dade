#include "crash_code.h"

#include <cstdio>

namespace resweld {

namespace {

struct known_code {
    std::uint32_t code;
    const char* meaning;
};

constexpr known_code known_codes[] = {
    {0xC0000005, "access violation"},
    {0xC000001D, "illegal instruction"},
    {0xC0000094, "integer division by zero"},
    {0xC00000FD, "stack overflow"},
    {0xC0000135, "DLL not found"},
    {0xC0000139, "entry point not found"},
    {0xC000013A, "Ctrl-C"},
    {0xC0000142, "DLL initialization failed"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "stack buffer overrun"},
};

}  // namespace

std::string crash_notice(const std::string& program, std::int64_t raw) {
    if (raw < 0xC0000000 || raw > 0xFFFFFFFF) return "";
    auto code = static_cast<std::uint32_t>(raw);
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    std::string line = "resweld: " + program + " ended with code " + hex;
    for (const known_code& known : known_codes) {
        if (known.code == code) line += std::string(" (") + known.meaning + ")";
    }
    return line + "\n";
}

}  // namespace resweld
