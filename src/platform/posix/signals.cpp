#include "signals.h"

#include <atomic>
#include <iterator>

#include <unistd.h>

#include "directories.h"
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

// The handler reads the names without a lock: each pointer is set only
// after the string it points to is complete. Slot 0 is the binder file's
// temporary, the others the tool's scratch files.
constexpr std::size_t slots = 8;
std::string watched_names[slots];
std::atomic<const char*> watched[slots];
static_assert(std::atomic<const char*>::is_always_lock_free);

struct sigaction saved[std::size(interrupts)];
bool installed[std::size(interrupts)];
int watching = 0;

int holds = 0;
sigset_t mask_before_hold;

std::atomic<const std::atomic<const scratch_directory::entry*>*> trees[4];
static_assert(std::atomic<const std::atomic<const scratch_directory::entry*>*>::is_always_lock_free);

void unlink_watched() noexcept {
    for (std::atomic<const char*>& name : watched) {
        if (const char* n = name.load()) ::unlink(n);
    }
    for (auto& tree : trees) {
        const auto* newest = tree.load();
        if (!newest) continue;
        for (const scratch_directory::entry* e = newest->load(); e; e = e->older) {
            remove_scratch_entry(e->name, e->directory);
        }
    }
}

void on_interrupt(int sig) {
    unlink_watched();
    // Ends the tool as the signal would have without the handler: it is
    // blocked while this runs, and delivered once it returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void start_watching() {
    if (watching++ > 0) return;
    mask_at_start();
    // Set and asked in one call each, with the interrupts blocked (as
    // every watch begins under an interrupt_hold), so that a signal the
    // tool was started to ignore, set back at once, stays ignored for all
    // that can reach it.
    const sigset_t set = interrupt_set();
    sigset_t before;
    if (holds == 0) sigprocmask(SIG_BLOCK, &set, &before);
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(interrupts); ++i) {
        installed[i] = sigaction(interrupts[i], &action, &saved[i]) == 0;
        if (installed[i] && saved[i].sa_handler == SIG_IGN) {
            sigaction(interrupts[i], &saved[i], nullptr);
            installed[i] = false;
        }
    }
    if (holds == 0) sigprocmask(SIG_SETMASK, &before, nullptr);
}

void stop_watching() noexcept {
    if (watching == 0 || --watching > 0) return;
    for (std::size_t i = 0; i < std::size(interrupts); ++i) {
        if (installed[i]) sigaction(interrupts[i], &saved[i], nullptr);
        installed[i] = false;
    }
}

void watch_slot(std::size_t slot, const std::string& name) {
    watched[slot].store(nullptr);
    watched_names[slot] = name;
    watched[slot].store(watched_names[slot].c_str());
}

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
    watch_slot(0, name);
    start_watching();
}

void forget_temporary() noexcept {
    if (!watched[0].load()) return;
    watched[0].store(nullptr);
    stop_watching();
}

int watch_scratch(const std::string& name) {
    for (std::size_t slot = 1; slot < slots; ++slot) {
        if (watched[slot].load()) continue;
        watch_slot(slot, name);
        start_watching();
        return static_cast<int>(slot);
    }
    return -1;
}

void forget_scratch(int slot) noexcept {
    if (slot <= 0 || !watched[slot].load()) return;
    watched[slot].store(nullptr);
    stop_watching();
}

int watch_tree(const std::atomic<const scratch_directory::entry*>* newest) {
    for (std::size_t slot = 0; slot < std::size(trees); ++slot) {
        if (trees[slot].load()) continue;
        trees[slot].store(newest);
        start_watching();
        return static_cast<int>(slot);
    }
    return -1;
}

void forget_tree(int slot) noexcept {
    if (slot < 0 || !trees[slot].load()) return;
    trees[slot].store(nullptr);
    stop_watching();
}

void remove_watched() noexcept { unlink_watched(); }

interrupt_hold::interrupt_hold() {
    // Noted before the hold blocks anything: the children get this mask.
    mask_at_start();
    if (holds++ > 0) return;
    sigset_t set = interrupt_set();
    sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

interrupt_hold::~interrupt_hold() {
    if (--holds > 0) return;
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}  // namespace resweld::platform
