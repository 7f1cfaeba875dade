#pragma once

// The resource tools' command lines: resweld runs them for its steps, and
// the adapter reads them back to carry them out with windres, so both take
// them from here.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "argument_list.h"
#include "compiler_kind.h"
#include "resource_kind.h"

namespace resweld {

// One tool's command line: "-i INPUT SWITCH OUTPUT", or for rc, which has
// no switch, the script alone; rc writes the compiled resource beside it,
// named like it.
struct tool_line {
    const char* program;
    resource_kind input;
    resource_kind output;
    const char* output_switch;
};

// The programs of the lines, each once, in the order of the table: the
// names the adapter is installed under. The build reads them from the
// table's lines in tool_steps.cpp too.
const std::vector<std::string>& tool_programs();

// One of the tool's own switches, which choose the chain. "--RC" picks
// rc's; "--RCL" names rcl's, the chain a run starts with, and leaves the
// choice as it stands, so that "--RC --RCL" is rc's chain.
struct chain_switch {
    const char* text;
    compiler_kind chain;
    bool picks_chain;
};

// The switch that `arg` is exactly (case counts), or null.
const chain_switch* find_chain_switch(const std::string& arg);

// The steps a reference to a file of kind `referenced` asks for, in order
// (source, target): from the script to the object, through the compiled
// resource when that is what the reference names.
std::vector<std::pair<resource_kind, resource_kind>> reference_steps(resource_kind referenced);

// The lines that carry out the step from `source` to `target` under
// `chain`, in order; empty for a step no chain has.
const std::vector<tool_line>& step_lines(compiler_kind chain, resource_kind source,
                                         resource_kind target);

// `base` followed by the extension of `kind`.
std::string resource_file(const std::string& base, resource_kind kind);

// The arguments of `line` for the files of `base`.
argument_list tool_arguments(const tool_line& line, const std::string& base);

// A tool's command line read back: which line, and the files it names.
struct tool_call {
    tool_line line;
    std::string input;
    std::string output;
};

// Empty for a program or an argument shape that is none of the lines.
std::optional<tool_call> read_tool_line(const std::string& program, const argument_list& args);

// The record of the compile that wrote `output`, beside it.
std::string record_name(const std::string& output);

}  // namespace resweld
