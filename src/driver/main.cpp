#include "driver.h"
#include "platform.h"
#include "program_name.h"

int main(int argc, char** argv) {
    resweld::platform::init_console();
    resweld::argument_list args(argv + 1, argv + argc);
    return resweld::run_driver(args, resweld::linker_name(argc > 0 ? argv[0] : ""));
}
