#include "program_name.h"

#include <string_view>

#include "fold.h"
#include "platform.h"

namespace resweld {

std::string linker_name(const std::string& argv0) {
    std::string_view name(argv0);
    name.remove_prefix(platform::directory_part(argv0).size());
    if (name.size() > 4 && fold_equals(name.substr(name.size() - 4), ".exe")) {
        name.remove_suffix(4);
    }
    constexpr std::string_view suffix = "-resweld";
    if (name.size() > suffix.size() &&
        fold_equals(name.substr(name.size() - suffix.size()), suffix)) {
        return std::string(name.substr(0, name.size() - suffix.size())) + "-gnatlink";
    }
    return "gnatlink";
}

}  // namespace resweld
