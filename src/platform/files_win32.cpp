#include <windows.h>

#include "platform/platform.h"
#include "resweld/failure.h"

namespace resweld::platform {

namespace {

// Other programs may read, write, rename or delete the file meanwhile.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t largest_request = 1u << 30;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string reason(DWORD error) {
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

[[noreturn]] void throw_open_failure(const std::string& name, const char* what) {
    DWORD error = GetLastError();
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            throw name_error("no file " + quoted(name) + " to " + what + ": " + reason(error));
        default:
            throw use_error("cannot " + std::string(what) + " " + quoted(name) + ": " +
                            reason(error));
    }
}

HANDLE open_existing(const std::string& name, DWORD access) {
    return CreateFileA(name.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class handle_guard {
public:
    explicit handle_guard(HANDLE handle) : handle_(handle) {}
    ~handle_guard() {
        if (valid()) CloseHandle(handle_);
    }
    handle_guard(const handle_guard&) = delete;
    handle_guard& operator=(const handle_guard&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

class win32_output_file : public output_file {
public:
    win32_output_file(HANDLE handle, std::string name)
        : handle_(handle), name_(std::move(name)) {}

    void write(std::string_view bytes) override {
        while (!bytes.empty()) {
            DWORD wanted = static_cast<DWORD>(bytes.size() < largest_request ? bytes.size()
                                                                             : largest_request);
            DWORD done = 0;
            if (!WriteFile(handle_.get(), bytes.data(), wanted, &done, nullptr) || done == 0) {
                throw device_error("cannot write " + quoted(name_) + ": " +
                                   reason(GetLastError()));
            }
            bytes.remove_prefix(done);
        }
    }

    void commit() override {
        if (!FlushFileBuffers(handle_.get())) {
            throw device_error("cannot flush " + quoted(name_) + " to disk: " +
                               reason(GetLastError()));
        }
        if (!CloseHandle(handle_.release())) {
            throw device_error("cannot close " + quoted(name_) + ": " + reason(GetLastError()));
        }
    }

private:
    handle_guard handle_;
    std::string name_;
};

class win32_file_system : public file_system {
public:
    std::string read_prefix(const std::string& name, std::size_t limit) override {
        handle_guard file(open_existing(name, GENERIC_READ));
        if (!file.valid()) throw_open_failure(name, "open for reading");
        std::string text(limit, '\0');
        std::size_t got = 0;
        while (got < limit) {
            std::size_t left = limit - got;
            DWORD wanted = static_cast<DWORD>(left < largest_request ? left : largest_request);
            DWORD done = 0;
            if (!ReadFile(file.get(), &text[got], wanted, &done, nullptr)) {
                throw device_error("cannot read " + quoted(name) + ": " + reason(GetLastError()));
            }
            if (done == 0) break;
            got += done;
        }
        text.resize(got);
        return text;
    }

    void check_writable(const std::string& name) override {
        handle_guard file(open_existing(name, GENERIC_WRITE));
        if (!file.valid()) throw_open_failure(name, "open for writing");
    }

    std::unique_ptr<output_file> create_new(const std::string& name) override {
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return nullptr;
            throw_open_failure(name, "create");
        }
        return std::make_unique<win32_output_file>(handle, name);
    }

    void replace(const std::string& from, const std::string& to) override {
        if (!MoveFileExA(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            throw device_error("cannot put " + quoted(from) + " in place of " + quoted(to) +
                               ": " + reason(GetLastError()));
        }
    }

    void remove(const std::string& name) noexcept override { DeleteFileA(name.c_str()); }
};

// FILETIME counts 100-nanosecond units from 1601-01-01 00:00:00 UTC.
constexpr std::uint64_t ticks_per_second = 10000000;
constexpr std::int64_t seconds_1601_to_1970 = 11644473600;

}  // namespace

file_system& disk() {
    static win32_file_system instance;
    return instance;
}

// The time comes from the open handle, not from _fstat64, whose range and
// rounding differ between run times.
std::optional<std::int64_t> file_stamp(const std::string& name) {
    handle_guard file(open_existing(name, GENERIC_READ));
    if (!file.valid()) return std::nullopt;
    FILETIME written;
    if (!GetFileTime(file.get(), nullptr, nullptr, &written)) {
        throw device_error("cannot read the time of " + quoted(name) + ": " +
                           reason(GetLastError()));
    }
    std::uint64_t ticks =
        (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / ticks_per_second) - seconds_1601_to_1970;
}

}  // namespace resweld::platform
