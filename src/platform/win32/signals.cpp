#include <windows.h>

#include <iterator>
#include <type_traits>
#include <utility>

#include "signals.h"
#include "directories.h"
#include "platform.h"

namespace resweld::platform {

namespace {

BOOL WINAPI on_console_event(DWORD event);

// The watched name and the holds share one lock with the event handler,
// which Windows runs on a thread of its own.
struct watch {
    CRITICAL_SECTION lock;
    std::string name;
    bool active = false;
    // The tool's scratch files; empty where none is watched.
    std::string scratch[7];
    const std::atomic<const scratch_directory::entry*>* trees[4] = {};

    watch() {
        InitializeCriticalSection(&lock);
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }
};

watch& the_watch() {
    static watch instance;
    return instance;
}

void remove_trees(const watch& w) {
    for (const auto* newest : w.trees) {
        if (!newest) continue;
        for (const scratch_directory::entry* e = newest->load(); e; e = e->older) {
            remove_scratch_entry(e->name, e->directory);
        }
    }
}

// Every watched file and tree, the lock held.
void remove_all(const watch& w) {
    if (w.active) DeleteFileA(w.name.c_str());
    for (const std::string& name : w.scratch) {
        if (!name.empty()) DeleteFileA(name.c_str());
    }
    remove_trees(w);
}

// Waits for any hold, removes the watched file (still open, it goes when
// the tool's handle does) and ends the tool with the status Windows gives
// a process that a console event ends, as its default handler would.
BOOL WINAPI on_console_event(DWORD) {
    watch& w = the_watch();
    EnterCriticalSection(&w.lock);
    remove_all(w);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void watch_temporary(const std::string& name) {
    std::string copy = name;
    watch& w = the_watch();
    EnterCriticalSection(&w.lock);
    w.name.swap(copy);
    w.active = true;
    LeaveCriticalSection(&w.lock);
}

void forget_temporary() noexcept {
    watch& w = the_watch();
    EnterCriticalSection(&w.lock);
    w.active = false;
    LeaveCriticalSection(&w.lock);
}

// Takes the first free slot of `slots` for `value`, under the watch's lock;
// -1 when all are taken.
template <typename Slots, typename Value>
int take_slot(Slots& slots, Value value) {
    watch& w = the_watch();
    int slot = -1;
    EnterCriticalSection(&w.lock);
    using slot_type = std::remove_reference_t<decltype(slots[0])>;
    for (std::size_t i = 0; i < std::size(slots); ++i) {
        if (slots[i] != slot_type{}) continue;
        slots[i] = std::move(value);
        slot = static_cast<int>(i);
        break;
    }
    LeaveCriticalSection(&w.lock);
    return slot;
}

template <typename Slots>
void free_slot(Slots& slots, int slot) noexcept {
    if (slot < 0) return;
    watch& w = the_watch();
    EnterCriticalSection(&w.lock);
    slots[slot] = {};
    LeaveCriticalSection(&w.lock);
}

int watch_scratch(const std::string& name) { return take_slot(the_watch().scratch, name); }

void forget_scratch(int slot) noexcept { free_slot(the_watch().scratch, slot); }

void remove_watched() noexcept {
    watch& w = the_watch();
    EnterCriticalSection(&w.lock);
    remove_all(w);
    LeaveCriticalSection(&w.lock);
}

int watch_tree(const std::atomic<const scratch_directory::entry*>* newest) {
    return take_slot(the_watch().trees, newest);
}

void forget_tree(int slot) noexcept { free_slot(the_watch().trees, slot); }

interrupt_hold::interrupt_hold() { EnterCriticalSection(&the_watch().lock); }

interrupt_hold::~interrupt_hold() { LeaveCriticalSection(&the_watch().lock); }

}  // namespace resweld::platform
