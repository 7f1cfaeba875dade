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

// How the tool found things at start, before it changed any of them.
struct start_state {
    sigset_t mask;
    bool sigpipe_ignored;
};

const start_state& at_start() {
    static const start_state state = [] {
        start_state s;
        sigprocmask(SIG_BLOCK, nullptr, &s.mask);
        struct sigaction old;
        sigaction(SIGPIPE, nullptr, &old);
        s.sigpipe_ignored = old.sa_handler == SIG_IGN;
        return s;
    }();
    return state;
}

bool sigpipe_changed = false;
bool sigxfsz_changed = false;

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

void ignore_sigpipe() {
    if (at_start().sigpipe_ignored) return;
    ::signal(SIGPIPE, SIG_IGN);
    sigpipe_changed = true;
}

void ignore_sigxfsz() {
    struct sigaction old;
    if (sigaction(SIGXFSZ, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    ::signal(SIGXFSZ, SIG_IGN);
    sigxfsz_changed = true;
}

void child_signals(sigset_t& defaults, sigset_t& mask) {
    sigemptyset(&defaults);
    if (sigpipe_changed) sigaddset(&defaults, SIGPIPE);
    if (sigxfsz_changed) sigaddset(&defaults, SIGXFSZ);
    mask = at_start().mask;
}

void watch_temporary(const std::string& name) {
    forget_temporary();
    at_start();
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
