#include <windows.h>

#include "signals.h"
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

    watch() {
        InitializeCriticalSection(&lock);
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }
};

watch& the_watch() {
    static watch instance;
    return instance;
}

// Waits for any hold, removes the watched file (still open, it goes when
// the tool's handle does) and ends the tool with the status Windows gives
// a process that a console event ends, as its default handler would.
BOOL WINAPI on_console_event(DWORD) {
    watch& w = the_watch();
    EnterCriticalSection(&w.lock);
    if (w.active) DeleteFileA(w.name.c_str());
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

interrupt_hold::interrupt_hold() { EnterCriticalSection(&the_watch().lock); }

interrupt_hold::~interrupt_hold() { LeaveCriticalSection(&the_watch().lock); }

}  // namespace resweld::platform
