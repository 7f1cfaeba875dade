#define _CRT_RAND_S
#include <stdlib.h>

#include "failure.h"
#include "random_name.h"

namespace resweld::platform::win32 {

std::string random_suffix() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 12; ++i) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) throw use_error("no random numbers for a scratch file's name");
        suffix += digits[value % 36];
    }
    return suffix;
}

}  // namespace resweld::platform::win32
