/*
 * Builds a command line afresh at each call from its separate parts, setting the input and output
 * names in where they belong, so that a part or name changed in between shows in the next list
 * without any index to mend.
 */
#include "1_plan_line.h"

namespace resweld::adapter {

argument_list compile_line::user_arguments() const {
    argument_list out;
    out.reserve(user.size());
    for (const argument& arg : user) {
        switch (arg.what) {
            case argument::holds::NOTHING: out.push_back(arg.text); break;
            case argument::holds::INPUT: out.push_back(arg.text + input); break;
            case argument::holds::OUTPUT: out.push_back(arg.text + output); break;
        }
    }
    return out;
}

argument_list compile_line::arguments() const {
    argument_list out = preprocessor;
    const argument_list own = user_arguments();
    out.insert(out.end(), own.begin(), own.end());
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

}  // namespace resweld::adapter
