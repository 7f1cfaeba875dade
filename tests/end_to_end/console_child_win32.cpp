// Runs a program in the console this helper was started in, as a user
// would at a prompt, then writes how it ended and what the console shows.
//   console_child <command file> <result file>
// The command file, UTF-8, one item a line: "env NAME=VALUE" to set for
// the program, "ready FILE" to press Ctrl-C once FILE is there (the event
// goes to every program on the console; this one lives on), "run PROGRAM",
// then "arg ARGUMENT" for each argument.
// The result file, UTF-8: "exit 0x...", the program's exit code (124 when
// it still ran after 30 s), then the console's lines up to the cursor,
// without their trailing blanks; "no console" when there is none. It is
// written under another name first, so that a reader sees all or nothing.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "command_line_quoting.h"

namespace {

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                0, nullptr, nullptr);
    std::string bytes(n > 0 ? n : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n,
                            nullptr, nullptr);
    }
    return bytes;
}

std::wstring wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring chars(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &chars[0], n);
    return chars;
}

BOOL WINAPI live_on(DWORD event) { return event == CTRL_C_EVENT; }

std::string screen_text() {
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        return "no console\n";
    }
    std::string text;
    std::string blank_lines;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD n = 0;
        ReadConsoleOutputCharacterW(screen, &row[0], info.dwSize.X, COORD{0, y}, &n);
        std::wstring line = row.substr(0, n);
        line.erase(line.find_last_not_of(L' ') + 1);
        if (line.empty()) {
            blank_lines += '\n';
            continue;
        }
        text += blank_lines + utf8(line) + "\n";
        blank_lines.clear();
    }
    CloseHandle(screen);
    return text;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) return 2;
    const std::wstring result_file = argv[2];

    std::string program;
    std::vector<std::string> args;
    std::string ready;
    std::ifstream commands(argv[1], std::ios::binary);
    for (std::string line; std::getline(commands, line);) {
        const std::size_t blank = line.find(' ');
        const std::string what = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (what == "env") {
            const std::size_t equals = value.find('=');
            SetEnvironmentVariableW(wide(value.substr(0, equals)).c_str(),
                                    wide(value.substr(equals + 1)).c_str());
        } else if (what == "ready") {
            ready = value;
        } else if (what == "run") {
            program = value;
        } else if (what == "arg") {
            args.push_back(value);
        }
    }
    std::wstring line = wide(resweld::platform::win32::command_line(program, args));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(wide(program).c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &child)) {
        return 2;
    }
    CloseHandle(child.hThread);
    if (!ready.empty()) {
        SetConsoleCtrlHandler(live_on, TRUE);
        for (int tenths = 0; tenths < 300; ++tenths) {
            if (GetFileAttributesW(wide(ready).c_str()) != INVALID_FILE_ATTRIBUTES) {
                GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
                break;
            }
            Sleep(100);
        }
    }
    DWORD code = 124;
    if (WaitForSingleObject(child.hProcess, 30000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(child.hProcess, &code);
    } else {
        TerminateProcess(child.hProcess, 124);
    }
    CloseHandle(child.hProcess);
    char exit_line[32];
    std::snprintf(exit_line, sizeof exit_line, "exit 0x%08lX\n", static_cast<unsigned long>(code));
    const std::wstring part = result_file + L".part";
    {
        std::ofstream out(part.c_str(), std::ios::binary);
        out << exit_line << screen_text();
    }
    MoveFileExW(part.c_str(), result_file.c_str(), MOVEFILE_REPLACE_EXISTING);
    return 0;
}
