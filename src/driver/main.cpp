#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
    resweld::platform::init_console();
    resweld::argument_list args(argv + 1, argv + argc);
    return resweld::run_driver(args, resweld::platform::check_arguments);
}
