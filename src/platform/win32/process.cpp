#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform.h"
#include "command_line_quoting.h"
#include "error.h"
#include "signals.h"

namespace resweld::platform {

namespace {

std::string environment_variable(const char* name) {
    std::string value(256, '\0');
    for (;;) {
        DWORD n = GetEnvironmentVariableA(name, &value[0], static_cast<DWORD>(value.size()));
        if (n == 0) return "";
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

bool is_file(const std::string& name) {
    DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string command_shell() {
    std::string shell = environment_variable("ComSpec");
    if (!shell.empty()) return shell;
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system, n > 0 && n < MAX_PATH ? n : 0) + "\\cmd.exe";
}

// The child gets the tool's own standard handles, which it can only use if
// they are inheritable.
HANDLE inheritable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    return handle;
}

// A console Ctrl-C or Ctrl-Break goes to every program on the console, the
// child too: while it runs, the tool lets the child decide and waits. Each
// program gets the event on a thread of its own, so the tool's may come
// just after a child that the event ended; it belongs to that child's run.
std::atomic<bool> child_running{false};
std::atomic<ULONGLONG> child_ended_at{0};
constexpr ULONGLONG late_event_ms = 1000;

BOOL WINAPI outlive_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (child_running.load()) return TRUE;
    const ULONGLONG ended = child_ended_at.load();
    return ended != 0 && GetTickCount64() - ended < late_event_ms;
}

struct child_run {
    child_run() {
        // First in line, before any handler set since (the write-back's).
        SetConsoleCtrlHandler(outlive_interrupt, FALSE);
        SetConsoleCtrlHandler(outlive_interrupt, TRUE);
        child_running.store(true);
    }
    ~child_run() {
        child_ended_at.store(GetTickCount64());
        child_running.store(false);
    }
    child_run(const child_run&) = delete;
    child_run& operator=(const child_run&) = delete;
};

// The file that starting `program` by bare name runs, as _spawnvp finds
// it; empty for none.
std::string program_file(const std::string& program) {
    for (const std::string& candidate :
         win32::search_order(program, environment_variable("PATH"))) {
        if (is_file(candidate)) return candidate;
    }
    return {};
}

// Everything the child writes to the pipe, until its last writer closes it.
void read_to_end(HANDLE read_end, std::string& output) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        output.append(buffer, n);
    }
}

spawn_result wait_for(HANDLE process) {
    DWORD code = 0;
    bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                 GetExitCodeProcess(process, &code);
    DWORD error = ended ? 0 : GetLastError();
    CloseHandle(process);
    // Kept unsigned: an exit code such as 0xC0000005 is a code, not a failed start.
    if (!ended) return {-1, "cannot wait for it: " + win32::error_text(error)};
    return {static_cast<std::int64_t>(code), "", code == STATUS_CONTROL_C_EXIT ? SIGINT : 0};
}

}  // namespace

// _spawnvp would only join the arguments with blanks, losing empty ones and
// splitting those with blanks, so the program is found as _spawnvp finds it
// and started with a command line quoted for the child's run time.
spawn_result spawn_and_wait(const std::string& program, const argument_list& args,
                            std::string* output) {
    const std::string file = program_file(program);
    if (file.empty()) return {-1, win32::error_text(ERROR_FILE_NOT_FOUND)};

    std::string application = file;
    std::string line;
    if (win32::is_batch_file(file)) {
        application = command_shell();
        line = win32::batch_command_line(application, file, args);
    } else {
        line = win32::command_line(program, args);
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (output) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
            return {-1, win32::error_text(GetLastError())};
        }
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        startup.hStdOutput = write_end;
    }
    PROCESS_INFORMATION child{};
    child_run run;
    const BOOL created = CreateProcessA(application.c_str(), &line[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &child);
    const DWORD create_error = created ? 0 : GetLastError();
    if (write_end) CloseHandle(write_end);
    if (!created) {
        if (read_end) CloseHandle(read_end);
        return {-1, win32::error_text(create_error)};
    }
    CloseHandle(child.hThread);
    if (read_end) {
        read_to_end(read_end, *output);
        CloseHandle(read_end);
    }
    return wait_for(child.hProcess);
}

void end_by_interrupt(int) {
    remove_watched();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

descendants_watch::descendants_watch() = default;
descendants_watch::~descendants_watch() = default;
void descendants_watch::wait() noexcept {}
void descendants_watch::end(int) noexcept {}

std::string own_program() {
    std::string name(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

}  // namespace resweld::platform
