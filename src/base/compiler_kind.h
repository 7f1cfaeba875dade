#pragma once

namespace resweld {

// The resource tool chain chosen on the command line (--RC, --RCL): which
// programs carry out a step (tool_steps.h). Which steps are tested is the
// reference's business, by the kind of file it names.
enum class compiler_kind { RCL_EXE, RC_EXE };

}  // namespace resweld
