#include <algorithm>
#include <utility>
#include <string>

#include <gtest/gtest.h>

#include "tool_steps.h"

namespace resweld {
namespace {

// The build installs the adapter under the programs it reads from the
// table's source; the table is the judge of what they are.
TEST(tool_programs, are_those_the_build_installs) {
    std::string joined;
    for (const std::string& program : tool_programs()) {
        joined += (joined.empty() ? "" : " ") + program;
    }
    EXPECT_EQ(joined, RESWELD_TOOL_PROGRAMS);
}

TEST(tool_programs, name_every_line_of_every_chain_once) {
    const std::vector<std::string>& programs = tool_programs();
    for (compiler_kind chain : {compiler_kind::RCL_EXE, compiler_kind::RC_EXE}) {
        for (const auto& [source, target] :
             {std::pair{resource_kind::RC, resource_kind::RBJ},
              std::pair{resource_kind::RC, resource_kind::RES},
              std::pair{resource_kind::RES, resource_kind::RBJ}}) {
            for (const tool_line& line : step_lines(chain, source, target)) {
                EXPECT_EQ(std::count(programs.begin(), programs.end(), line.program), 1)
                    << line.program;
            }
        }
    }
}

}  // namespace
}  // namespace resweld
