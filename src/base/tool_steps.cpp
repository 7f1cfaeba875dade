/*
 * Holds the tools' command lines in one table and uses it both ways: tool_arguments writes a
 * line's arguments, and read_tool_line finds the line that given arguments belong to. The two must
 * agree on the order of arguments, so a change to one needs the same change in the other. A second
 * table lists which lines carry out a step under each chain.
 */
#include "tool_steps.h"

#include <algorithm>
#include <cstring>

#include "fold.h"

namespace resweld {

namespace {

using K = resource_kind;
using C = compiler_kind;

// The build reads the programs to install the adapter under from these
// lines (src/CMakeLists.txt): each stays one line, `const tool_line NAME{"program", ...}`.
const tool_line rc{"rc", K::RC, K::RES, nullptr};
// rcl has two lines, and the switch alone tells them apart when a command is read back.
const tool_line rcl_res{"rcl", K::RC, K::RES, "-r"};
const tool_line rcl_obj{"rcl", K::RC, K::RBJ, "-o"};
const tool_line res2coff{"res2coff", K::RES, K::RBJ, "-o"};

const tool_line all_lines[] = {rc, rcl_res, rcl_obj, res2coff};

const chain_switch switches[] = {
    {"--RC", C::RC_EXE, true},
    {"--RCL", C::RCL_EXE, false},
};

// The lines are held in the order they run, each one's output kind being the next one's input
// kind.
struct chain_step {
    compiler_kind chain;
    resource_kind source, target;
    std::vector<tool_line> lines;
};

// From the script to the object, rc's chain has no one program: res2coff
// follows rc at once.
const chain_step chain_steps[] = {
    {C::RCL_EXE, K::RC, K::RBJ, {rcl_obj}},
    {C::RCL_EXE, K::RC, K::RES, {rcl_res}},
    {C::RCL_EXE, K::RES, K::RBJ, {res2coff}},
    {C::RC_EXE, K::RC, K::RBJ, {rc, res2coff}},
    {C::RC_EXE, K::RC, K::RES, {rc}},
    {C::RC_EXE, K::RES, K::RBJ, {res2coff}},
};

}  // namespace

const std::vector<std::string>& tool_programs() {
    static const std::vector<std::string> programs = [] {
        std::vector<std::string> names;
        for (const tool_line& line : all_lines) {
            // Needed because rcl stands on two lines; the result is rc, rcl, res2coff.
            if (std::find(names.begin(), names.end(), line.program) == names.end()) {
                names.emplace_back(line.program);
            }
        }
        return names;
    }();
    return programs;
}

const chain_switch* find_chain_switch(const std::string& arg) {
    for (const chain_switch& s : switches) {
        if (arg == s.text) return &s;
    }
    return nullptr;
}

// Any kind but RES, a script included, gets the single step to the object.
std::vector<std::pair<resource_kind, resource_kind>> reference_steps(resource_kind referenced) {
    if (referenced == K::RES) return {{K::RC, K::RES}, {K::RES, K::RBJ}};
    return {{K::RC, K::RBJ}};
}

const std::vector<tool_line>& step_lines(compiler_kind chain, resource_kind source,
                                         resource_kind target) {
    for (const chain_step& step : chain_steps) {
        if (step.chain == chain && step.source == source && step.target == target) return step.lines;
    }
    // The result is a reference, so the empty list has to outlive the call.
    static const std::vector<tool_line> none;
    return none;
}

std::string resource_file(const std::string& base, resource_kind kind) {
    return base + r_kind_ext(kind);
}

// For base "app", rc gets app.rc alone, and rcl's object line gets -i app.rc -o app.rbj.
argument_list tool_arguments(const tool_line& line, const std::string& base) {
    if (!line.output_switch) return {resource_file(base, line.input)};
    return {"-i", resource_file(base, line.input), line.output_switch,
            resource_file(base, line.output)};
}

// A line that does not fit is passed over rather than ending the search, so "rcl" with "-o" fails
// the "-r" line and matches the next.
std::optional<tool_call> read_tool_line(const std::string& program, const argument_list& args) {
    for (const tool_line& line : all_lines) {
        if (program != line.program) continue;
        if (!line.output_switch) {
            // A script with a stem: resweld names it after the unit.
            const char* ext = r_kind_ext(line.input);
            // An argument just as long as the extension would leave no stem.
            if (args.size() != 1 || args[0].size() == std::strlen(ext) ||
                !ends_with_folded(args[0], ext)) {
                continue;
            }
            const std::string& input = args[0];
            // Only the extension is replaced, so dir/App.RC gives dir/App.res.
            return tool_call{line, input,
                             resource_file(input.substr(0, input.size() - std::strlen(ext)),
                                           line.output)};
        }
        if (args.size() == 4 && args[0] == "-i" && args[2] == line.output_switch) {
            return tool_call{line, args[1], args[3]};
        }
    }
    return std::nullopt;
}

// Added to the whole name, so app.res and app.rbj keep separate records.
std::string record_name(const std::string& output) { return output + ".d"; }

}  // namespace resweld
