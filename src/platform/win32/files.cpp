#include <cstdio>
#include <cstdlib>

#include <windows.h>

#include "platform.h"
#include "failure.h"
#include "signals.h"
#include "unique_handle.h"
#include "error.h"
#include "random_name.h"
#include "xxh64.h"

namespace resweld::platform {

namespace {

// Other programs may read, write, rename or delete the file meanwhile.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t largest_request = 1u << 30;

std::string reason(DWORD error) { return win32::error_text(error); }

// Whether an open failed for want of a file, not because the file refused.
bool no_such_file(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
           error == ERROR_FILENAME_EXCED_RANGE;
}

[[noreturn]] void throw_open_failure(const std::string& name, const char* what) {
    DWORD error = GetLastError();
    resweld::throw_open_failure(no_such_file(error), name, what, reason(error));
}

struct handle_traits {
    using value_type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) { CloseHandle(handle); }
};
using handle_guard = unique_handle<handle_traits>;

// Opens an existing regular file. Directories open too (backup semantics),
// so that a directory is told from a missing file, as on POSIX; then it is
// refused, as a device is. Invalid when the open fails, with the last
// error set. `info` is the open file's, for those who need more of it.
handle_guard open_regular(const std::string& name, DWORD access, const char* what,
                          BY_HANDLE_FILE_INFORMATION& info) {
    handle_guard file(CreateFileA(name.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesA(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            throw_not_regular(name, what, "a directory");
        }
        SetLastError(error);
        return file;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw_not_regular(name, what, "a device");
    if (!GetFileInformationByHandle(file.get(), &info)) {
        throw device_error("cannot " + std::string(what) + " " + quoted(name) + ": " +
                           reason(GetLastError()));
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        throw_not_regular(name, what, "a directory");
    }
    return file;
}

handle_guard open_regular(const std::string& name, DWORD access, const char* what) {
    BY_HANDLE_FILE_INFORMATION info;
    return open_regular(name, access, what, info);
}

// FILETIME counts 100-nanosecond units from 1601-01-01 00:00:00 UTC.
constexpr std::uint64_t ticks_per_second = 10000000;
constexpr std::int64_t seconds_1601_to_1970 = 11644473600;

std::int64_t seconds_of(const FILETIME& written) {
    std::uint64_t ticks =
        (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / ticks_per_second) - seconds_1601_to_1970;
}

// The change time of the open file, in FILETIME units; 0 where the file
// system keeps none.
std::int64_t change_time(HANDLE file) {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return 0;
    return basic.ChangeTime.QuadPart;
}

// `disk` tells a file on a disk from a device, which the information does not.
file_version version_from(const BY_HANDLE_FILE_INFORMATION& info, bool disk,
                          std::int64_t changed) {
    file_version v;
    v.identity = {info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    v.regular = disk && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    v.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    v.written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    v.changed = changed;
    return v;
}

// What a new file takes over from the one it replaces.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string full_name(const std::string& name) {
    char path[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(name.c_str(), sizeof path, path, nullptr);
    if (n == 0 || n >= sizeof path) return name;
    return std::string(path, n);
}

class win32_output_file : public output_file {
public:
    // Without `flush`, commit() leaves the bytes to the system's cache: for
    // files that need only be whole to their readers, as a compiler's are.
    win32_output_file(handle_guard handle, std::string name, bool flush = true)
        : handle_(handle.release()), name_(std::move(name)), flush_(flush) {}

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
        if (!SetEndOfFile(handle_.get())) {
            throw device_error("cannot set the length of " + quoted(name_) + ": " +
                               reason(GetLastError()));
        }
        if (flush_ && !FlushFileBuffers(handle_.get())) {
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
    bool flush_;
};

class win32_input_file : public input_file {
public:
    win32_input_file(handle_guard handle, std::string name,
                     const BY_HANDLE_FILE_INFORMATION& info)
        : handle_(handle.release()),
          name_(std::move(name)),
          version_(version_from(info, true, change_time(handle_.get()))),
          stamp_(seconds_of(info.ftLastWriteTime)) {}

    std::int64_t stamp() const override { return stamp_; }

    std::size_t read(char* buffer, std::size_t count) override {
        DWORD wanted = static_cast<DWORD>(count < largest_request ? count : largest_request);
        DWORD done = 0;
        if (!ReadFile(handle_.get(), buffer, wanted, &done, nullptr)) {
            throw device_error("cannot read " + quoted(name_) + ": " + reason(GetLastError()));
        }
        return done;
    }

    file_version version() const override { return version_; }

private:
    handle_guard handle_;
    std::string name_;
    file_version version_;
    std::int64_t stamp_;
};

class win32_file_system : public file_system {
public:
    std::string writable_target(const std::string& name) override {
        std::string target = name;
        DWORD attributes = GetFileAttributesA(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            handle_guard link(CreateFileA(name.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (!link.valid()) throw_open_failure(name, "follow the link");
            char path[MAX_PATH * 4];
            DWORD n = GetFinalPathNameByHandleA(link.get(), path, sizeof path,
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (n == 0 || n >= sizeof path) throw_open_failure(name, "follow the link");
            target.assign(path, n);
        }
        if (!open_regular(target, GENERIC_WRITE, "open for writing").valid()) {
            throw_open_failure(target, "open for writing");
        }
        return target;
    }

    temporary create_beside(const std::string& target) override {
        DWORD attributes = GetFileAttributesA(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) throw_open_failure(target, "read the attributes of");
        attributes &= kept_attributes;
        if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = target + ".resweld-" + win32::random_suffix();
            // Watched before it exists, so that no interrupt can leave it.
            // Deleting it stays possible while it is open.
            interrupt_hold hold;
            watch_temporary(name);
            handle_guard file(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, attributes, nullptr));
            if (file.valid()) return {name, std::make_unique<win32_output_file>(std::move(file), name)};
            DWORD error = GetLastError();
            forget_temporary();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            if (error == ERROR_ACCESS_DENIED) return {};
            // The target is there, so its directory is: the longer name
            // passes the limit on names.
            if (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_INVALID_NAME) {
                return {};
            }
            SetLastError(error);
            throw_open_failure(target, "create a file beside");
        }
        throw use_error("cannot create a file beside " + quoted(target) + ": every name taken");
    }

    // ReplaceFile keeps the replaced file's attributes and security; where
    // the file system cannot do that, a plain move of the new file, which
    // was created with the same attributes.
    bool replace(const std::string& from, const std::string& to) override {
        interrupt_hold hold;
        // Full names: wine's ReplaceFile refuses relative ones.
        if (!ReplaceFileA(full_name(to).c_str(), full_name(from).c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            DWORD error = GetLastError();
            if (!MoveFileExA(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                throw device_error("cannot put " + quoted(from) + " in place of " + quoted(to) +
                                   ": " + reason(error));
            }
        }
        forget_temporary();
        return true;
    }

    void remove(const std::string& name) noexcept override {
        DeleteFileA(name.c_str());
        forget_temporary();
    }

    std::unique_ptr<output_file> open_in_place(const std::string& target) override {
        handle_guard file = open_regular(target, GENERIC_WRITE, "open for writing");
        if (!file.valid()) throw_open_failure(target, "open for writing");
        return std::make_unique<win32_output_file>(std::move(file), target);
    }
};

}  // namespace

std::unique_ptr<input_file> open_input(const std::string& name) {
    BY_HANDLE_FILE_INFORMATION info;
    handle_guard file = open_regular(name, GENERIC_READ, "open for reading", info);
    if (!file.valid()) throw_open_failure(name, "open for reading");
    return std::make_unique<win32_input_file>(std::move(file), name, info);
}

// Opened for its attributes only, so that a file open for writing elsewhere
// is seen too; a directory opens with backup semantics.
std::optional<file_version> version_of(const std::string& name) {
    handle_guard file(CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return version_from(info, GetFileType(file.get()) == FILE_TYPE_DISK, change_time(file.get()));
}

// A mutex named after the directory: a directory takes no lock of its
// own, and the system releases a mutex whose holder ended.
directory_lock::directory_lock(const std::string& directory) {
    std::string full = full_name(directory.empty() ? "." : directory);
    for (char& c : full) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    while (!full.empty() && full.back() == '\\') full.pop_back();
    xxh64 digest;
    digest.update(full);
    char name[64];
    std::snprintf(name, sizeof name, "Local\\resweld-directory-%016llx",
                  static_cast<unsigned long long>(digest.value()));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (!mutex) return;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

directory_lock::~directory_lock() {
    if (handle_ == -1) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

file_system& disk() {
    static win32_file_system instance;
    return instance;
}

void remove_file(const std::string& name) {
    if (!DeleteFileA(name.c_str())) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
        throw use_error("cannot remove " + quoted(name) + ": " + reason(error));
    }
}

std::string create_scratch_beside(const std::string& name, const std::string& suffix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string scratch = name + ".resweld-" + win32::random_suffix() + suffix;
        handle_guard file(CreateFileA(scratch.c_str(), GENERIC_WRITE, share_all, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid()) return scratch;
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        SetLastError(error);
        throw_open_failure(name, "create a file beside");
    }
    throw use_error("cannot create a file beside " + quoted(name) + ": every name taken");
}

// A named file that another process can open while this one holds it
// would take a named pipe or a share here: a scratch file it is.
memory_file::memory_file(const std::string& beside)
    : on_disk_(std::make_unique<scratch_file>(beside)) {
    name_ = on_disk_->name();
}

memory_file::~memory_file() = default;

void write_file_at_once(const std::string& name, std::string_view bytes,
                        const scratch_file* made) {
    // Gone after the move; before it, an interrupt or a failure removes it.
    std::optional<scratch_file> own;
    const scratch_file& scratch = made ? *made : own.emplace(name);
    handle_guard handle(CreateFileA(scratch.name().c_str(), GENERIC_WRITE, share_all, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) throw_open_failure(scratch.name(), "open for writing");
    win32_output_file file(std::move(handle), scratch.name(), false);
    file.write(bytes);
    file.commit();
    if (!MoveFileExA(scratch.name().c_str(), name.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw device_error("cannot put " + quoted(scratch.name()) + " in place of " + quoted(name) +
                           ": " + reason(GetLastError()));
    }
}

void rename_file(const std::string& from, const std::string& to) {
    if (!MoveFileExA(from.c_str(), to.c_str(), 0)) {
        throw device_error("cannot put " + quoted(from) + " in place of " + quoted(to) + ": " +
                           reason(GetLastError()));
    }
}

void append_to_file(const std::string& name, std::string_view bytes) {
    handle_guard handle(CreateFileA(name.c_str(), FILE_APPEND_DATA, share_all, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) throw_open_failure(name, "open for writing");
    while (!bytes.empty()) {
        const DWORD wanted =
            static_cast<DWORD>(bytes.size() < largest_request ? bytes.size() : largest_request);
        DWORD done = 0;
        if (!WriteFile(handle.get(), bytes.data(), wanted, &done, nullptr) || done == 0) {
            throw device_error("cannot write " + quoted(name) + ": " + reason(GetLastError()));
        }
        bytes.remove_prefix(done);
    }
}

// The time comes from the open handle, not from _fstat64, whose range and
// rounding differ between run times.
std::optional<std::int64_t> file_stamp(const std::string& name) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!open_regular(name, GENERIC_READ, "read the time of", info).valid()) {
        if (no_such_file(GetLastError())) return std::nullopt;
        throw_open_failure(name, "read the time of");
    }
    return seconds_of(info.ftLastWriteTime);
}

}  // namespace resweld::platform
