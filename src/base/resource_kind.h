#pragma once

namespace resweld {

// Resource script, compiled resource, COFF resource object.
enum class resource_kind { RC, RES, RBJ };

// ".rc", ".res" or ".rbj".
inline const char* r_kind_ext(resource_kind kind) {
    switch (kind) {
        case resource_kind::RC: return ".rc";
        case resource_kind::RES: return ".res";
        case resource_kind::RBJ: return ".rbj";
    }
    return "";
}

}  // namespace resweld
