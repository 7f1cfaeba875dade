#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform.h"
#include "held_files.h"
#include "failure.h"
#include "signals.h"

namespace resweld::platform {

namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

void init_console() {
    // A closed pipe must surface as a failed write, which the driver can
    // report, not as a silent death by SIGPIPE.
    ignore_for_the_tool(SIGPIPE);
    // Likewise a write past the file-size limit (ulimit -f): a failed write
    // lets the binder file be put back and the failure reported.
    ignore_for_the_tool(SIGXFSZ);
    // A caller that ignores SIGCHLD would have the system reap each child
    // at its end, and the tool could never learn how it ended.
    default_for_the_tool(SIGCHLD);
}

// Straight to the descriptor: nothing is buffered, so each echo line is out
// before the child it announces starts writing.
void write_stdout(std::string_view text) {
    if (!write_all(STDOUT_FILENO, text)) {
        throw device_error(std::string("cannot write to standard output: ") +
                           std::strerror(errno));
    }
}

void write_stderr(std::string_view text) noexcept {
    write_all(STDERR_FILENO, text);
}

void write_stderr_as_is(std::string_view bytes) noexcept {
    write_all(STDERR_FILENO, bytes);
}

bool standard_error_shows_colour() {
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") != 0 && ::isatty(STDERR_FILENO) == 1;
}

standard_error_to_file::standard_error_to_file(const std::string& name) {
    // A memory file the tool holds is written through a copy of its
    // descriptor, which appends.
    const int held = held_memory_file(name);
    const int fd = held >= 0 ? ::fcntl(held, F_DUPFD_CLOEXEC, 3)
                             : ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        throw use_error("cannot open " + quoted(name) + " for writing: " + std::strerror(errno));
    }
    // A tool started without a standard error gets none back.
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(fd, STDERR_FILENO);
    file_ = fd;
}

standard_error_to_file::~standard_error_to_file() {
    ::close(static_cast<int>(file_));
    if (saved_ < 0) {
        ::close(STDERR_FILENO);
        return;
    }
    ::dup2(static_cast<int>(saved_), STDERR_FILENO);
    ::close(static_cast<int>(saved_));
}

}  // namespace resweld::platform
