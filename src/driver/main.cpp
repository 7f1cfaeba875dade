#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
    resweld::platform::init_console();
    // A caller of execve may pass no argv[0] at all: then there are no
    // arguments either.
    resweld::argument_list args;
    if (argc > 0) args.assign(argv + 1, argv + argc);
    return resweld::run_driver(args);
}
