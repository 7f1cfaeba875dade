#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform.h"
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

}  // namespace resweld::platform
