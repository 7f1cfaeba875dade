// Rewrites b~hello.adb in the working directory and raises a console
// control event halfway through the first write, as a user pressing
// Ctrl+C would. Started by the tests in a console of its own; with
// "in_place" the temporary is refused, so the file is written over.
#include <windows.h>

#include <string>

#include "binder_file.h"
#include "support/faulty_disk.h"

int main(int argc, char** argv) {
    const bool in_place = argc > 1 && std::string(argv[1]) == "in_place";
    resweld::test::faulty_disk disk(resweld::test::faulty_disk::NONE, in_place);
    // Long enough for the event's handler to end the process first.
    disk.midway = [in_place] {
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(in_place ? 500 : 20000);
    };
    resweld::run_context context;
    try {
        resweld::fix_file("b~hello.adb", context, disk);
    } catch (...) {
        return 2;
    }
    Sleep(20000);
    return 0;
}
