#include "resource_lookup.h"

#include <algorithm>

#include "platform.h"

namespace resweld::adapter {

namespace {

std::vector<std::string> places(const std::string& name, const std::vector<std::string>& dirs) {
    std::vector<std::string> out{name};
    for (const std::string& dir : dirs) {
        if (dir.empty()) continue;
        const char last = dir.back();
        out.push_back(last == '/' || last == '\\' ? dir + name : dir + "/" + name);
    }
    return out;
}

}  // namespace

lookup_result find_resource_file(const std::string& name, const std::vector<std::string>& dirs,
                                 const std::function<bool(const std::string&)>& opens) {
    lookup_result result;
    std::vector<std::string> tried = places(name, dirs);
    if (!platform::backslash_separates_directories && name.find('\\') != std::string::npos) {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const std::vector<std::string> more = places(slashed, dirs);
        tried.insert(tried.end(), more.begin(), more.end());
    }
    for (std::string& place : tried) {
        if (opens(place)) {
            result.found = std::move(place);
            return result;
        }
        result.passed_over.push_back(std::move(place));
    }
    result.passed_over.clear();
    return result;
}

}  // namespace resweld::adapter
