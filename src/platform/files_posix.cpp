#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "resweld/failure.h"

namespace resweld::platform {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string reason() { return std::strerror(errno); }

[[noreturn]] void throw_open_failure(const std::string& name, const char* what) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) {
        throw name_error("no file " + quoted(name) + " to " + what + ": " + reason());
    }
    throw use_error("cannot " + std::string(what) + " " + quoted(name) + ": " + reason());
}

class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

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

class posix_file_system : public file_system {
public:
    std::string read_prefix(const std::string& name, std::size_t limit) override {
        fd_guard fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) throw_open_failure(name, "open for reading");
        std::string text(limit, '\0');
        std::size_t got = 0;
        while (got < limit) {
            ssize_t n = ::read(fd.get(), &text[got], limit - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw device_error("cannot read " + quoted(name) + ": " + reason());
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        return text;
    }

    void check_writable(const std::string& name) override {
        fd_guard fd(::open(name.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0) throw_open_failure(name, "open for writing");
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

file_system& disk() {
    static posix_file_system instance;
    return instance;
}

std::optional<std::int64_t> file_stamp(const std::string& name) {
    fd_guard fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        throw device_error("cannot read the time of " + quoted(name) + ": " + reason());
    }
    return static_cast<std::int64_t>(st.st_mtime);
}

}  // namespace resweld::platform
