#include "arguments.h"
#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
    resweld::platform::init_console();
    return resweld::run_driver(resweld::program_arguments(argc, argv),
                               resweld::platform::check_arguments);
}
