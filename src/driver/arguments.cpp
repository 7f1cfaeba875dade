#include "arguments.h"

#include "fold.h"
#include "tool_steps.h"

namespace resweld {

namespace {

// The tool's own switch beside the chain switches of tool_steps.h.
constexpr std::string_view explain_switch = "--explain";

bool is_own_switch(const std::string& arg) {
    return find_chain_switch(arg) != nullptr || arg == explain_switch;
}

bool names_ali_file(const std::string& arg) {
    if (arg.size() <= 4) return false;
    return fold_equals(std::string_view(arg).substr(arg.size() - 4), ".ali");
}

}  // namespace

argument_list program_arguments(int argc, char** argv) {
    if (argc < 1) return {};
    return argument_list(argv + 1, argv + argc);
}

void scan_arguments(const argument_list& args, run_context& context) {
    for (std::size_t i = 1; i <= args.size(); ++i) {
        const std::string& arg = args[i - 1];
        if (names_ali_file(arg)) {
            context.ali_index = i;
        } else if (const chain_switch* s = find_chain_switch(arg)) {
            if (s->picks_chain) context.compiler = s->chain;
            context.switch_index = i;
        } else if (arg == explain_switch) {
            context.explain = true;
        }
    }
}

argument_list link_arguments(const argument_list& args) {
    argument_list list;
    list.reserve(args.size());
    for (const std::string& arg : args) {
        if (!is_own_switch(arg)) list.push_back(arg);
    }
    return list;
}

}  // namespace resweld
