#include "program_name.h"

#include <string_view>

#include "fold.h"
#include "platform.h"

namespace resweld {

std::string linker_name(const std::string& argv0) {
    std::string_view name = argv0;
    name.remove_prefix(platform::directory_part(argv0).size());
    if (ends_with_folded(name, ".exe")) name.remove_suffix(4);
    constexpr std::string_view suffix = "-resweld";
    if (name.size() > suffix.size() && ends_with_folded(name, suffix)) {
        return std::string(name.substr(0, name.size() - suffix.size())) + "-gnatlink";
    }
    return "gnatlink";
}

}  // namespace resweld
