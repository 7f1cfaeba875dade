#include <stdlib.h>

#include <windows.h>

#include "directories.h"
#include "error.h"
#include "random_name.h"
#include "failure.h"
#include "platform.h"

namespace resweld::platform {

namespace {

std::string reason(DWORD error) { return win32::error_text(error); }

}  // namespace

bool list_directory(const std::string& name, const std::function<bool(std::string_view)>& each) {
    // "C:" stands for the drive's working directory, not its root.
    std::string pattern = name.empty() ? std::string(".") : name;
    if (pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
    pattern += '*';
    const int size = MultiByteToWideChar(CP_ACP, 0, pattern.c_str(), -1, nullptr, 0);
    if (size <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, pattern.c_str(), -1, &wide[0], size);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool whole = true;
    std::string utf8;
    do {
        const int n = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, nullptr, 0, nullptr,
                                          nullptr);
        if (n <= 0) {
            whole = false;
            break;
        }
        utf8.assign(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, &utf8[0], n, nullptr, nullptr);
        utf8.pop_back();
        if (utf8 != "." && utf8 != ".." && !each(utf8)) break;
        if (!FindNextFileW(search, &found)) {
            whole = GetLastError() == ERROR_NO_MORE_FILES;
            break;
        }
    } while (true);
    FindClose(search);
    return whole;
}

// No such place: the scratch directories go where the tool puts them.
std::string memory_directory() { return {}; }

std::string create_directory_beside(const std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string scratch = name + ".resweld-" + win32::random_suffix();
        if (CreateDirectoryA(scratch.c_str(), nullptr)) return scratch;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) continue;
        throw_open_failure(error == ERROR_PATH_NOT_FOUND, name, "create a directory beside",
                           reason(error));
    }
    throw use_error("cannot create a directory beside " + quoted(name) + ": every name taken");
}

bool make_directory(const std::string& name) {
    if (CreateDirectoryA(name.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    throw use_error("cannot make the directory " + quoted(name) + ": " + reason(error));
}

void make_symbolic_link(const std::string& target, const std::string& name) {
    // Without the flag only an administrator may make one.
    constexpr DWORD unprivileged = 0x2;
    if (!CreateSymbolicLinkA(name.c_str(), target.c_str(), unprivileged)) {
        throw use_error("cannot make the link " + quoted(name) + ": " + reason(GetLastError()));
    }
}

void remove_scratch_entry(const std::string& name, bool directory) noexcept {
    if (directory) {
        RemoveDirectoryA(name.c_str());
    } else {
        DeleteFileA(name.c_str());
    }
}

}  // namespace resweld::platform
