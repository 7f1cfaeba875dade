#pragma once

// The command line windres runs for a compile, in named parts, and written
// out once: first the preprocessor windres is told to run (the adapter
// standing in, or the line's own --preprocessor), then the user's
// arguments in their order, two of which hold the input and the output,
// then what the adapter adds after them (the code page and input format of
// a UTF-8 copy). Each part changes by its name: the input or the output
// named again, a preprocessor stood in or given back, an argument of the
// user's taken out or put back in its place.

#include <string>
#include <vector>

#include "argument_list.h"

namespace resweld::adapter {

struct compile_line {
    // One of the user's arguments; the input's and the output's hold the
    // text before the name in it ("-i" of "-ia.rc", "--input=", or nothing).
    struct argument {
        enum class holds { NOTHING, INPUT, OUTPUT };
        std::string text;
        holds what = holds::NOTHING;
    };

    argument_list preprocessor;
    std::vector<argument> user;
    // The input windres reads and the output it writes.
    std::string input;
    std::string output;
    argument_list added;

    // The line whole, in the order above.
    argument_list arguments() const;
    // The user's arguments alone, the input and the output in their places.
    argument_list user_arguments() const;
};

}  // namespace resweld::adapter
