#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "command_line_quoting.h"
#include "win32/error.h"
#include "support/support.h"

namespace resweld::test {

// _putenv_s changes the run time's copy and the process environment that
// children inherit. An empty value removes the variable.
void set_env(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void unset_env(const std::string& name) { _putenv_s(name.c_str(), ""); }

char path_list_separator() { return ';'; }

std::string no_such_program_reason() {
    return platform::win32::error_text(ERROR_FILE_NOT_FOUND);
}

void set_stamp(const fs::path& file, std::int64_t seconds) {
    HANDLE handle = CreateFileA(file.string().c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + file.string() + " to set its time");
    }
    auto ticks = static_cast<std::uint64_t>(seconds + 11644473600) * 10000000;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    BOOL done = SetFileTime(handle, nullptr, &time, &time);
    CloseHandle(handle);
    if (!done) throw std::runtime_error("cannot set the time of " + file.string());
}

namespace {

class handle_owner {
public:
    explicit handle_owner(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~handle_owner() { close(); }
    handle_owner(const handle_owner&) = delete;
    handle_owner& operator=(const handle_owner&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// The parent's end of a pipe must not leak into the child, or reading it
// never sees the end.
void make_pipe(handle_owner& read_end, handle_owner& write_end) {
    if (!CreatePipe(read_end.out(), write_end.out(), &inherited, 0)) {
        throw std::runtime_error("cannot create a pipe");
    }
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
}

std::string drain(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

// Standard output as a Windows program reading it in text mode sees it:
// each CR LF becomes LF.
std::string as_text(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], n);
    return text;
}

}  // namespace

process_result run_process(const fs::path& program, const std::vector<std::string>& args,
                           const fs::path& dir, const fs::path& stdout_file) {
    handle_owner out_read, out_write, err_read, err_write;
    make_pipe(err_read, err_write);
    if (stdout_file.empty()) {
        make_pipe(out_read, out_write);
    } else {
        *out_write.out() = CreateFileW(stdout_file.wstring().c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out_write.get() == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot create " + stdout_file.string());
        }
    }
    handle_owner in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, OPEN_EXISTING, 0, nullptr));

    // The arguments are UTF-8, so that a test can pass characters that the
    // test program's own code page lacks.
    std::wstring line = wide(platform::win32::command_line(program.string(), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(program.wstring().c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                        dir.wstring().c_str(), &startup, &child)) {
        throw std::runtime_error("cannot start " + program.string());
    }
    CloseHandle(child.hThread);
    handle_owner process(child.hProcess);
    out_write.close();
    err_write.close();
    in.close();

    process_result result;
    std::thread errors([&] { result.err = drain(err_read.get()); });
    if (stdout_file.empty()) result.out = as_text(drain(out_read.get()));
    errors.join();
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.status = static_cast<int>(code);
    return result;
}

}  // namespace resweld::test
