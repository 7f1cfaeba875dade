#include "crash_code.h"

#include <cstdio>

namespace resweld {

namespace {

struct known_code {
    std::uint32_t code;
    const char* meaning;
};

// The exception codes of winnt.h, and the one the Microsoft C++ run time
// throws with; a console Ctrl-C ends a program with STATUS_CONTROL_C_EXIT.
constexpr known_code known_codes[] = {
    {0x80000001, "guard page violation"},
    {0x80000002, "datatype misalignment"},
    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},
    {0x80000026, "long jump"},
    {0x80000029, "unwind consolidate"},
    {0x80010001, "exception not handled by the debugger"},
    {0xC0000005, "access violation"},
    {0xC0000006, "in-page error"},
    {0xC0000008, "invalid handle"},
    {0xC000000D, "invalid parameter"},
    {0xC0000017, "no memory"},
    {0xC000001D, "illegal instruction"},
    {0xC0000025, "noncontinuable exception"},
    {0xC0000026, "invalid disposition"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating-point denormal operand"},
    {0xC000008E, "floating-point division by zero"},
    {0xC000008F, "floating-point inexact result"},
    {0xC0000090, "floating-point invalid operation"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000092, "floating-point stack check"},
    {0xC0000093, "floating-point underflow"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000135, "DLL not found"},
    {0xC0000138, "ordinal not found"},
    {0xC0000139, "entry point not found"},
    {0xC000013A, "Ctrl-C"},
    {0xC0000142, "DLL initialization failed"},
    {0xC00002B4, "multiple floating-point faults"},
    {0xC00002B5, "multiple floating-point traps"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000417, "invalid C run-time parameter"},
    {0xC0000420, "assertion failure"},
    {0xE06D7363, "C++ exception"},
};

}  // namespace

std::string crash_notice(const std::string& program, std::int64_t raw,
                         const std::string& reporter) {
    if (raw < 0x80000000 || raw > 0xFFFFFFFF) return "";
    auto code = static_cast<std::uint32_t>(raw);
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    std::string line = reporter + ": " + program + " ended with code " + hex;
    for (const known_code& known : known_codes) {
        if (known.code == code) line += std::string(" (") + known.meaning + ")";
    }
    return line + "\n";
}

}  // namespace resweld
