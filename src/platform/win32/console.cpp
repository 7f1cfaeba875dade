#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "console.h"
#include "platform.h"
#include "failure.h"
#include "error.h"

namespace resweld::platform {

namespace win32 {

std::wstring console_text(std::string_view text, unsigned code_page) {
    std::wstring wide;
    if (text.empty()) return wide;
    const int size = static_cast<int>(text.size());
    int n = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return wide;
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(code_page, 0, text.data(), size, &wide[0], n);
    std::wstring lines;
    lines.reserve(wide.size() + 8);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) lines += L'\r';
        lines += wide[i];
    }
    return lines;
}

}  // namespace win32

namespace {

// A console shows bytes in its own output code page, which is seldom
// UTF-8, so it is given the characters instead. False when `which` is no
// console.
bool write_console(DWORD which, const char* stream, std::string_view text) {
    HANDLE out = GetStdHandle(which);
    DWORD mode = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return false;
    const std::wstring wide = win32::console_text(text, GetACP());
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        // A pair of surrogates goes out in one piece.
        if (done + chunk < wide.size() && IS_HIGH_SURROGATE(wide[done + chunk - 1])) --chunk;
        if (!WriteConsoleW(out, wide.data() + done, chunk, &written, nullptr) || written == 0) {
            throw device_error(std::string("cannot write to ") + stream + ": " +
                               win32::error_text(GetLastError()));
        }
        done += written;
    }
    return true;
}

}  // namespace

void init_console() {
    // Standard output stays in text mode: the run time turns each line feed
    // into CR LF, as a Windows console tool's output is expected to be.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// The run time does not reliably report a failed write through fwrite's
// count alone (a pipe whose reader has gone, say), so the stream's error
// flag and a flush are checked as well.
void write_stdout(std::string_view text) {
    if (write_console(STD_OUTPUT_HANDLE, "standard output", text)) return;
    errno = 0;
    std::size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), stdout);
    bool failed = written != text.size();
    failed = std::fflush(stdout) != 0 || failed;
    failed = std::ferror(stdout) != 0 || failed;
    if (failed) {
        int error = errno;
        std::clearerr(stdout);
        std::string message = "cannot write to standard output";
        if (error != 0) {
            char reason[128];
            if (strerror_s(reason, sizeof reason, error) == 0) message += std::string(": ") + reason;
        }
        throw device_error(message);
    }
}

// The lines here name files too, so a console gets characters here as well.
void write_stderr(std::string_view text) noexcept {
    try {
        if (write_console(STD_ERROR_HANDLE, "standard error", text)) return;
    } catch (const failure&) {
        // Best effort, as below: nothing is left to tell.
        return;
    } catch (const std::bad_alloc&) {
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Straight to the handle: the run time's text stream would put a CR before
// each LF, also the LF of a CR LF.
void write_stderr_as_is(std::string_view bytes) noexcept {
    try {
        if (write_console(STD_ERROR_HANDLE, "standard error", bytes)) return;
    } catch (const failure&) {
        return;
    } catch (const std::bad_alloc&) {
    }
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
        if (!WriteFile(out, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

bool standard_error_shows_colour() { return false; }

standard_error_to_file::standard_error_to_file(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw use_error("cannot open " + quoted(name) + " for writing: " +
                        win32::error_text(GetLastError()));
    }
    saved_ = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_ERROR_HANDLE));
    file_ = reinterpret_cast<std::intptr_t>(file);
    SetStdHandle(STD_ERROR_HANDLE, file);
}

standard_error_to_file::~standard_error_to_file() {
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(saved_));
    CloseHandle(reinterpret_cast<HANDLE>(file_));
}

}  // namespace resweld::platform
