#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"
#include "held_files.h"
#include "failure.h"
#include "signals.h"
#include "unique_handle.h"

namespace resweld::platform {

namespace {

std::string reason() { return std::strerror(errno); }

// Whether an open failed for want of a file, not because the file refused.
bool no_such_file(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

[[noreturn]] void throw_open_failure(const std::string& name, const char* what) {
    resweld::throw_open_failure(no_such_file(errno), name, what, reason());
}

struct fd_traits {
    using value_type = int;
    static int invalid() { return -1; }
    static void close(int fd) { ::close(fd); }
};
using fd_guard = unique_handle<fd_traits>;

// What a file that is no regular file is.
const char* kind_of(mode_t mode) {
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "something else";
}

// Opens a regular file without waiting: a FIFO would block the open until
// a writer came, a device might never answer. Invalid when the open
// fails, with errno set; use_error when `name` is no regular file, also
// when that is why the open failed (a socket, a FIFO without a reader).
// `st` is the open file's status, for those who need more of it.
fd_guard open_regular(const std::string& name, int flags, const char* what, struct stat& st) {
    fd_guard fd(::open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        int error = errno;
        // A name that leads to nothing is no file of another kind either:
        // asked only when the open failed for another reason.
        if (error != ENOENT && ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw_not_regular(name, what, kind_of(st.st_mode));
        }
        errno = error;
        return fd;
    }
    if (::fstat(fd.get(), &st) != 0) {
        throw device_error("cannot " + std::string(what) + " " + quoted(name) + ": " + reason());
    }
    if (!S_ISREG(st.st_mode)) throw_not_regular(name, what, kind_of(st.st_mode));
    return fd;
}

fd_guard open_regular(const std::string& name, int flags, const char* what) {
    struct stat st;
    return open_regular(name, flags, what, st);
}

file_version version_from(const struct stat& st) {
    file_version v;
    v.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    v.regular = S_ISREG(st.st_mode);
    v.size = static_cast<std::uint64_t>(st.st_size);
    v.written = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    v.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return v;
}

class posix_output_file : public output_file {
public:
    // Without `flush`, commit() leaves the bytes to the system's cache: for
    // files that need only be whole to their readers, as a compiler's are.
    // Without `cut`, for a file that was empty, nothing past the bytes
    // written is cut off (ext4 journals a truncate even to the length the
    // file has).
    posix_output_file(fd_guard fd, std::string name, bool flush = true, bool cut = true)
        : fd_(fd.release()), name_(std::move(name)), flush_(flush), cut_(cut) {}

    void write(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw device_error("cannot write " + quoted(name_) + ": " + reason());
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
            written_ += static_cast<std::size_t>(n);
        }
    }

    void commit() override {
        if (cut_ && ::ftruncate(fd_.get(), static_cast<off_t>(written_)) != 0) {
            throw device_error("cannot set the length of " + quoted(name_) + ": " + reason());
        }
        if (flush_ && ::fsync(fd_.get()) != 0) {
            throw device_error("cannot flush " + quoted(name_) + " to disk: " + reason());
        }
        if (::close(fd_.release()) != 0) {
            throw device_error("cannot close " + quoted(name_) + ": " + reason());
        }
    }

private:
    fd_guard fd_;
    std::string name_;
    bool flush_;
    bool cut_;
    std::size_t written_ = 0;
};

class posix_input_file : public input_file {
public:
    posix_input_file(fd_guard fd, std::string name, const struct stat& st)
        : fd_(fd.release()),
          name_(std::move(name)),
          version_(version_from(st)),
          stamp_(static_cast<std::int64_t>(st.st_mtime)) {}

    std::int64_t stamp() const override { return stamp_; }

    std::size_t read(char* buffer, std::size_t count) override {
        for (;;) {
            ssize_t n = ::read(fd_.get(), buffer, count);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw device_error("cannot read " + quoted(name_) + ": " + reason());
        }
    }

    file_version version() const override { return version_; }

private:
    fd_guard fd_;
    std::string name_;
    file_version version_;
    std::int64_t stamp_;
};

// The memory files this process holds, by name: its own reads and writes
// of one go through the descriptor it holds, rather than a new open of the
// /proc name (a path walk through /proc and a new open file, each time).
// Only the tool's main thread makes and reads them.
struct held_file {
    const std::string* name;
    int descriptor;
};
std::vector<held_file>& held_files() {
    static std::vector<held_file> files;
    return files;
}

int held_descriptor(const std::string& name) {
    for (const held_file& file : held_files()) {
        if (*file.name == name) return file.descriptor;
    }
    return -1;
}

// Reads a held memory file from its start, whatever its descriptor's
// offset, which is left as it is.
class held_input_file : public input_file {
public:
    held_input_file(int fd, std::string name, const struct stat& st)
        : fd_(fd), name_(std::move(name)), version_(version_from(st)),
          stamp_(static_cast<std::int64_t>(st.st_mtime)) {}

    std::int64_t stamp() const override { return stamp_; }

    std::size_t read(char* buffer, std::size_t count) override {
        for (;;) {
            ssize_t n = ::pread(fd_, buffer, count, offset_);
            if (n >= 0) {
                offset_ += n;
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) throw device_error("cannot read " + quoted(name_) + ": " + reason());
        }
    }

    file_version version() const override { return version_; }

private:
    int fd_;
    std::string name_;
    file_version version_;
    std::int64_t stamp_;
    off_t offset_ = 0;
};

void write_all(int fd, const std::string& name, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw device_error("cannot write " + quoted(name) + ": " + reason());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

class posix_file_system : public file_system {
public:
    std::string writable_target(const std::string& name) override {
        std::string target = name;
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char* resolved = ::realpath(name.c_str(), nullptr);
            if (!resolved) throw_open_failure(name, "follow the link");
            target = resolved;
            std::free(resolved);
        }
        if (!open_regular(target, O_WRONLY, "open for writing").valid()) {
            throw_open_failure(target, "open for writing");
        }
        return target;
    }

    temporary create_beside(const std::string& target) override {
        struct stat st;
        if (::stat(target.c_str(), &st) != 0) throw_open_failure(target, "read the mode of");
        std::string name = target + ".resweld-XXXXXX";
        fd_guard fd;
        {
            // No interrupt between the file's creation and its watch.
            interrupt_hold hold;
            fd = fd_guard(::mkstemp(&name[0]));
            if (!fd.valid()) {
                // Too long a name: the binder file's own is near the limit.
                if (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG) return {};
                throw_open_failure(target, "create a file beside");
            }
            watch_temporary(name);
        }
        ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
        // The owner first: a change of owner clears the set-user-ID bit.
        if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            (void)!::fchown(fd.get(), static_cast<uid_t>(-1), st.st_gid);
        }
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0) {
            std::string why = reason();
            remove(name);
            throw use_error("cannot give " + quoted(name) + " the mode of " + quoted(target) +
                            ": " + why);
        }
        return {name, std::make_unique<posix_output_file>(std::move(fd), name)};
    }

    bool replace(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            // The directory took the new file, so it is sticky and `to`
            // another user's.
            if (errno == EPERM || errno == EACCES) return false;
            throw device_error("cannot put " + quoted(from) + " in place of " + quoted(to) +
                               ": " + reason());
        }
        forget_temporary();
        return true;
    }

    void remove(const std::string& name) noexcept override {
        ::unlink(name.c_str());
        forget_temporary();
    }

    std::unique_ptr<output_file> open_in_place(const std::string& target) override {
        fd_guard fd = open_regular(target, O_WRONLY, "open for writing");
        if (!fd.valid()) throw_open_failure(target, "open for writing");
        return std::make_unique<posix_output_file>(std::move(fd), target);
    }
};

}  // namespace

std::unique_ptr<input_file> open_input(const std::string& name) {
    struct stat st;
    if (const int held = held_descriptor(name); held >= 0) {
        if (::fstat(held, &st) != 0) {
            throw device_error("cannot open for reading " + quoted(name) + ": " + reason());
        }
        return std::make_unique<held_input_file>(held, name, st);
    }
    fd_guard fd = open_regular(name, O_RDONLY, "open for reading", st);
    if (!fd.valid()) throw_open_failure(name, "open for reading");
    return std::make_unique<posix_input_file>(std::move(fd), name, st);
}

// A stat, not an open: nothing to wait for, and one system call.
std::optional<file_version> version_of(const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    return version_from(st);
}

directory_lock::directory_lock(const std::string& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // flock, not fcntl's locks: those of one process do not exclude each
    // other, and any close of the directory would drop them.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return;
        }
    }
    handle_ = fd;
}

directory_lock::~directory_lock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

file_system& disk() {
    static posix_file_system instance;
    return instance;
}

void remove_file(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
        throw use_error("cannot remove " + quoted(name) + ": " + reason());
    }
}

std::string create_scratch_beside(const std::string& name, const std::string& suffix) {
    std::string scratch = name + ".resweld-XXXXXX" + suffix;
    fd_guard fd(::mkstemps(&scratch[0], static_cast<int>(suffix.size())));
    if (!fd.valid()) throw_open_failure(name, "create a file beside");
    return scratch;
}

memory_file::memory_file(const std::string& beside) {
#ifdef MFD_CLOEXEC
    // Asked once: whether /proc opens this process's files (it may be
    // missing, or show no one another's).
    static int opens = -1;
    descriptor_ = opens == 0 ? -1 : ::memfd_create("resweld", MFD_CLOEXEC);
    if (descriptor_ >= 0) {
        static const std::string prefix = "/proc/" + std::to_string(::getpid()) + "/fd/";
        name_ = prefix + std::to_string(descriptor_);
        if (opens < 0) opens = fd_guard(::open(name_.c_str(), O_RDONLY | O_CLOEXEC)).valid();
        // What the tool writes goes at the end, as through a name opened
        // to append; a program that opens the name has a file of its own.
        if (opens == 1 && ::fcntl(descriptor_, F_SETFL, O_APPEND) == 0) {
            held_files().push_back({&name_, descriptor_});
            return;
        }
        ::close(descriptor_);
        descriptor_ = -1;
    }
#endif
    on_disk_ = std::make_unique<scratch_file>(beside);
    name_ = on_disk_->name();
}

memory_file::~memory_file() {
    if (descriptor_ < 0) return;
    std::vector<held_file>& files = held_files();
    for (auto at = files.begin(); at != files.end(); ++at) {
        if (at->descriptor == descriptor_) {
            files.erase(at);
            break;
        }
    }
    ::close(descriptor_);
}

int held_memory_file(const std::string& name) { return held_descriptor(name); }

void write_file_at_once(const std::string& name, std::string_view bytes,
                        const scratch_file* made) {
    // Gone after the rename; before it, an interrupt or a failure removes it.
    std::optional<scratch_file> own;
    const scratch_file& scratch = made ? *made : own.emplace(name);
    fd_guard fd(::open(scratch.name().c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid()) throw_open_failure(scratch.name(), "open for writing");
    // Read by all, as a file the compiler writes would be. The mask is
    // asked once: the tool sets it only to ask it.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    ::fchmod(fd.get(), 0666 & ~mask);
    // A new, empty file: nothing to cut.
    posix_output_file file(std::move(fd), scratch.name(), false, false);
    file.write(bytes);
    file.commit();
    if (::rename(scratch.name().c_str(), name.c_str()) != 0) {
        throw device_error("cannot put " + quoted(scratch.name()) + " in place of " + quoted(name) +
                           ": " + reason());
    }
}

void rename_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw device_error("cannot put " + quoted(from) + " in place of " + quoted(to) + ": " +
                           reason());
    }
}

void append_to_file(const std::string& name, std::string_view bytes) {
    if (const int held = held_descriptor(name); held >= 0) {
        write_all(held, name, bytes);
        return;
    }
    // Never O_TRUNC: ext4 flushes a file cut to length 0 and written again
    // when it is closed, which costs a compile about a third of a
    // millisecond each time.
    fd_guard fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd.valid()) throw_open_failure(name, "open for writing");
    write_all(fd.get(), name, bytes);
    if (::close(fd.release()) != 0) {
        throw device_error("cannot close " + quoted(name) + ": " + reason());
    }
}

std::optional<std::int64_t> file_stamp(const std::string& name) {
    struct stat st;
    if (!open_regular(name, O_RDONLY, "read the time of", st).valid()) {
        if (no_such_file(errno)) return std::nullopt;
        throw_open_failure(name, "read the time of");
    }
    return static_cast<std::int64_t>(st.st_mtime);
}

}  // namespace resweld::platform
