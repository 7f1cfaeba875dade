#include "fold.h"

namespace resweld {

std::string to_string(std::string_view bytes) {
    std::string folded(bytes);
    for (char& c : folded) c = fold_byte(c);
    return folded;
}

}  // namespace resweld
