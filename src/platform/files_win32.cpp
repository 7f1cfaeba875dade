#include <windows.h>

#include "platform.h"
#include "failure.h"
#include "read_up_to.h"
#include "unique_handle.h"
#include "win32_error.h"

namespace resweld::platform {

namespace {

// Other programs may read, write, rename or delete the file meanwhile.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t largest_request = 1u << 30;

std::string reason(DWORD error) { return win32::error_text(error); }

[[noreturn]] void throw_open_failure(const std::string& name, const char* what) {
    DWORD error = GetLastError();
    bool no_such_file = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                        error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
                        error == ERROR_FILENAME_EXCED_RANGE;
    resweld::throw_open_failure(no_such_file, name, what, reason(error));
}

HANDLE open_existing(const std::string& name, DWORD access) {
    return CreateFileA(name.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct handle_traits {
    using value_type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) { CloseHandle(handle); }
};
using handle_guard = unique_handle<handle_traits>;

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

class win32_input_file : public input_file {
public:
    win32_input_file(HANDLE handle, std::string name)
        : handle_(handle), name_(std::move(name)) {}

    std::size_t read(char* buffer, std::size_t count) override {
        DWORD wanted = static_cast<DWORD>(count < largest_request ? count : largest_request);
        DWORD done = 0;
        if (!ReadFile(handle_.get(), buffer, wanted, &done, nullptr)) {
            throw device_error("cannot read " + quoted(name_) + ": " + reason(GetLastError()));
        }
        return done;
    }

private:
    handle_guard handle_;
    std::string name_;
};

class win32_file_system : public file_system {
public:
    std::string read_prefix(const std::string& name, std::size_t limit) override {
        std::unique_ptr<input_file> file = open_input(name);
        return read_up_to(limit, [&](char* buffer, std::size_t count) {
            return file->read(buffer, count);
        });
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

std::unique_ptr<input_file> open_input(const std::string& name) {
    HANDLE handle = open_existing(name, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) throw_open_failure(name, "open for reading");
    return std::make_unique<win32_input_file>(handle, name);
}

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
