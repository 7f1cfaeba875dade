#pragma once

// The tool's handling of signals and console control events, shared by the
// platform files (posix/signals.cpp, win32/signals.cpp).

#include <atomic>
#include <string>

#include "platform.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace resweld::platform {

// While `name` is watched, an interrupt removes that file before it ends
// the tool. One name at a time; forget_temporary ends the watch.
void watch_temporary(const std::string& name);
void forget_temporary() noexcept;

// The tool's scratch files, several at a time, watched the same way: the
// slot of the watch, or -1 when all are taken.
int watch_scratch(const std::string& name);
void forget_scratch(int slot) noexcept;

// A scratch directory's entries, newest first, watched the same way and
// removed in that order, a directory after what it holds: the slot of the
// watch, or -1 when all are taken.
int watch_tree(const std::atomic<const scratch_directory::entry*>* newest);
void forget_tree(int slot) noexcept;

// Removes every watched file at once: for a tool about to end by an
// interrupt without running its destructors.
void remove_watched() noexcept;

#ifndef _WIN32
// Ignores `sig` for the tool itself, unless the tool was started with it
// ignored; the children get it back at its default action.
void ignore_for_the_tool(int sig);

// Sets `sig` back to its default action for the tool itself when it was
// started with it ignored. The children then get the default action too:
// a child started with a signal ignored that the tool itself does not
// ignore cannot be had from posix_spawn.
void default_for_the_tool(int sig);

// What a child needs to start as if run directly: the signals to set back
// to their default action, and the signal mask the tool was given.
void child_signals(sigset_t& defaults, sigset_t& mask);
#endif

}  // namespace resweld::platform
