#include "arguments.h"
#include "driver.h"
#include "platform.h"
#include "program_name.h"

int main(int argc, char** argv) {
    resweld::platform::init_console();
    return resweld::run_driver(resweld::program_arguments(argc, argv),
                               resweld::linker_name(argc > 0 ? argv[0] : ""),
                               resweld::platform::check_arguments);
}
