#include "signals.h"

#include <atomic>
#include <iterator>

#include <unistd.h>

#include "platform.h"

namespace resweld::platform {

namespace {

constexpr int interrupts[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : interrupts) sigaddset(&set, sig);
    return set;
}

// The signal mask the tool was given, before it changed anything.
const sigset_t& mask_at_start() {
    static const sigset_t mask = [] {
        sigset_t m;
        sigprocmask(SIG_BLOCK, nullptr, &m);
        return m;
    }();
    return mask;
}

// The signals the tool set to be ignored for itself.
sigset_t& ignored_by_the_tool() {
    static sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        return s;
    }();
    return set;
}

// The handler reads the name without a lock: a pointer that is set only
// after the string it points to is complete.
std::string watched_name;
std::atomic<const char*> watched{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

struct sigaction saved[std::size(interrupts)];
bool installed[std::size(interrupts)];

void on_interrupt(int sig) {
    if (const char* name = watched.load()) ::unlink(name);
    // Ends the tool as the signal would have without the handler: it is
    // blocked while this runs, and delivered once it returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int holds = 0;
sigset_t mask_before_hold;

}  // namespace

void ignore_for_the_tool(int sig) {
    mask_at_start();
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    ::signal(sig, SIG_IGN);
    sigaddset(&ignored_by_the_tool(), sig);
}

void default_for_the_tool(int sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_IGN) return;
    ::signal(sig, SIG_DFL);
}

void child_signals(sigset_t& defaults, sigset_t& mask) {
    defaults = ignored_by_the_tool();
    mask = mask_at_start();
}

void watch_temporary(const std::string& name) {
    forget_temporary();
    mask_at_start();
    watched_name = name;
    watched.store(watched_name.c_str());
    for (std::size_t i = 0; i < std::size(interrupts); ++i) {
        // A signal the tool was started to ignore stays ignored.
        sigaction(interrupts[i], nullptr, &saved[i]);
        installed[i] = saved[i].sa_handler != SIG_IGN;
        if (!installed[i]) continue;
        struct sigaction action{};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(interrupts[i], &action, nullptr);
    }
}

void forget_temporary() noexcept {
    for (std::size_t i = 0; i < std::size(interrupts); ++i) {
        if (installed[i]) sigaction(interrupts[i], &saved[i], nullptr);
        installed[i] = false;
    }
    watched.store(nullptr);
}

interrupt_hold::interrupt_hold() {
    if (holds++ > 0) return;
    sigset_t set = interrupt_set();
    sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

interrupt_hold::~interrupt_hold() {
    if (--holds > 0) return;
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}  // namespace resweld::platform
