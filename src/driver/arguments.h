#pragma once

#include "argument_list.h"
#include "run_context.h"

namespace resweld {

// The arguments main() received, less the program's own name. With argc 0,
// which execve allows, there is neither.
argument_list program_arguments(int argc, char** argv);

// Notes the last ALI argument and the last of the chain switches
// (tool_steps.h: "--RC", "--RCL") in the context, and the chain a switch
// picks. "--explain" has each step's decision told on standard error.
void scan_arguments(const argument_list& args, run_context& context);

// gnatlink's arguments: all of them but the tool's own switches, every
// chain switch and "--explain", which gnatlink's compiler would refuse.
argument_list link_arguments(const argument_list& args);

}  // namespace resweld
