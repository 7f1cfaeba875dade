#pragma once

// The tool's handling of signals and console control events, shared by the
// platform files (posix/signals.cpp, win32/signals.cpp).

#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace resweld::platform {

// While `name` is watched, an interrupt removes that file before it ends
// the tool. One name at a time; forget_temporary ends the watch.
void watch_temporary(const std::string& name);
void forget_temporary() noexcept;

#ifndef _WIN32
// Ignores SIGPIPE, noting first how the tool found it.
void ignore_sigpipe();

// Ignores SIGXFSZ, so that a write past the file-size limit fails with
// EFBIG, which the write-back can undo, instead of killing the tool.
void ignore_sigxfsz();

// What a child needs to start as if run directly: the signals to set back
// to their default action, and the signal mask the tool was given.
void child_signals(sigset_t& defaults, sigset_t& mask);
#endif

}  // namespace resweld::platform
