#pragma once

namespace resweld {

// The resource tool chain. As the run context's `compiler` it picks the
// programs of a step (rcl or rc, plus res2coff); as the `chain` of update()
// it picks which steps are tested.
enum class compiler_kind { RCL_EXE, RC_EXE };

}  // namespace resweld
