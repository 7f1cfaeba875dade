#pragma once

namespace resweld {

// Resource script, compiled resource, COFF resource object.
enum class resource_kind { RC, RES, RBJ };

}  // namespace resweld
