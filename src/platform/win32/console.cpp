#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform.h"
#include "failure.h"

namespace resweld::platform {

void init_console() {
    // Standard output stays in text mode: the run time turns each line feed
    // into CR LF, as a Windows console tool's output is expected to be.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// The run time does not reliably report a failed write through fwrite's
// count alone (a pipe whose reader has gone, say), so the stream's error
// flag and a flush are checked as well.
void write_stdout(std::string_view text) {
    errno = 0;
    std::size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), stdout);
    bool failed = written != text.size();
    failed = std::fflush(stdout) != 0 || failed;
    failed = std::ferror(stdout) != 0 || failed;
    if (failed) {
        int error = errno;
        std::clearerr(stdout);
        std::string message = "cannot write to standard output";
        if (error != 0) {
            char reason[128];
            if (strerror_s(reason, sizeof reason, error) == 0) message += std::string(": ") + reason;
        }
        throw device_error(message);
    }
}

void write_stderr(std::string_view text) noexcept {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace resweld::platform
