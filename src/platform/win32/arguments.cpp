#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform.h"
#include "failure.h"
#include "unique_handle.h"
#include "argument_check.h"

namespace resweld::platform {

namespace {

struct local_memory {
    using value_type = LPWSTR*;
    static value_type invalid() { return nullptr; }
    static void close(value_type memory) { LocalFree(memory); }
};

struct search_handle {
    using value_type = HANDLE;
    static value_type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(value_type search) { FindClose(search); }
};

std::string narrow_text(const std::wstring& text, UINT code_page, DWORD flags, BOOL* lost) {
    if (text.empty()) return "";
    int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, lost);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(code_page, flags, text.data(), size, &out[0], n, nullptr, lost);
    }
    return out;
}

std::wstring wide_text(const std::string& text, UINT code_page) {
    if (text.empty()) return L"";
    int size = static_cast<int>(text.size());
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, &out[0], n);
    return out;
}

// Fits when the code page holds every character without a stand-in and
// gives the same text back.
win32::wide_name converted(const std::wstring& text, UINT code_page) {
    win32::wide_name name;
    name.utf8 = narrow_text(text, CP_UTF8, 0, nullptr);
    BOOL lost = FALSE;
    name.in_code_page = narrow_text(text, code_page, WC_NO_BEST_FIT_CHARS, &lost);
    name.fits = !lost && (text.empty() || !name.in_code_page.empty()) &&
                wide_text(name.in_code_page, code_page) == text;
    return name;
}

std::vector<win32::wide_name> matches(const std::wstring& pattern, UINT code_page) {
    std::vector<win32::wide_name> out;
    std::size_t cut = pattern.find_last_of(L"\\/:");
    std::wstring directory = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
    WIN32_FIND_DATAW found;
    unique_handle<search_handle> search(FindFirstFileW(pattern.c_str(), &found));
    if (!search.valid()) return out;
    do {
        out.push_back(converted(directory + found.cFileName, code_page));
    } while (FindNextFileW(search.get(), &found));
    return out;
}

}  // namespace

// Under the manifest's UTF-8 code page the conversion loses nothing; the
// check is for a Windows that ignores the manifest.
void check_arguments(const argument_list& args) {
    UINT code_page = GetACP();
    if (code_page == CP_UTF8) return;
    int count = 0;
    unique_handle<local_memory> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide.valid()) throw use_error("cannot read the command line to check the arguments");
    std::vector<win32::wide_argument> typed;
    for (int i = 1; i < count; ++i) {
        win32::wide_argument arg;
        arg.typed = converted(wide.get()[i], code_page);
        if (win32::has_wildcard(arg.typed.utf8)) arg.matches = matches(wide.get()[i], code_page);
        typed.push_back(std::move(arg));
    }
    win32::check_delivered(code_page, args, typed);
}

bool fits_system_code_page(const std::string& text) {
    // The system's code page, not this process's, which the manifest makes
    // UTF-8.
    DWORD code_page = 0;
    if (!GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&code_page), sizeof code_page / sizeof(WCHAR))) {
        code_page = CP_ACP;
    }
    if (code_page == CP_UTF8) return true;
    return converted(wide_text(text, CP_UTF8), code_page).fits;
}

}  // namespace resweld::platform
