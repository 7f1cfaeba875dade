#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"
#include "failure.h"
#include "read_up_to.h"
#include "unique_handle.h"

namespace resweld::platform {

namespace {

std::string reason() { return std::strerror(errno); }

[[noreturn]] void throw_open_failure(const std::string& name, const char* what) {
    bool no_such_file = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
    resweld::throw_open_failure(no_such_file, name, what, reason());
}

struct fd_traits {
    using value_type = int;
    static int invalid() { return -1; }
    static void close(int fd) { ::close(fd); }
};
using fd_guard = unique_handle<fd_traits>;

class posix_output_file : public output_file {
public:
    posix_output_file(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    void write(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw device_error("cannot write " + quoted(name_) + ": " + reason());
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void commit() override {
        if (::fsync(fd_.get()) != 0) {
            throw device_error("cannot flush " + quoted(name_) + " to disk: " + reason());
        }
        if (::close(fd_.release()) != 0) {
            throw device_error("cannot close " + quoted(name_) + ": " + reason());
        }
    }

private:
    fd_guard fd_;
    std::string name_;
};

class posix_input_file : public input_file {
public:
    posix_input_file(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    std::size_t read(char* buffer, std::size_t count) override {
        for (;;) {
            ssize_t n = ::read(fd_.get(), buffer, count);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw device_error("cannot read " + quoted(name_) + ": " + reason());
        }
    }

private:
    fd_guard fd_;
    std::string name_;
};

class posix_file_system : public file_system {
public:
    std::string read_prefix(const std::string& name, std::size_t limit) override {
        std::unique_ptr<input_file> file = open_input(name);
        return read_up_to(limit, [&](char* buffer, std::size_t count) {
            return file->read(buffer, count);
        });
    }

    void check_writable(const std::string& name) override {
        fd_guard fd(::open(name.c_str(), O_WRONLY | O_CLOEXEC));
        if (!fd.valid()) throw_open_failure(name, "open for writing");
    }

    std::unique_ptr<output_file> create_new(const std::string& name) override {
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) return nullptr;
            throw_open_failure(name, "create");
        }
        return std::make_unique<posix_output_file>(fd, name);
    }

    void replace(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            throw device_error("cannot put " + quoted(from) + " in place of " + quoted(to) +
                               ": " + reason());
        }
    }

    void remove(const std::string& name) noexcept override { ::unlink(name.c_str()); }
};

}  // namespace

std::unique_ptr<input_file> open_input(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw_open_failure(name, "open for reading");
    return std::make_unique<posix_input_file>(fd, name);
}

file_system& disk() {
    static posix_file_system instance;
    return instance;
}

std::optional<std::int64_t> file_stamp(const std::string& name) {
    fd_guard fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        throw device_error("cannot read the time of " + quoted(name) + ": " + reason());
    }
    return static_cast<std::int64_t>(st.st_mtime);
}

}  // namespace resweld::platform
