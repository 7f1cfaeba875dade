#include "directory_listings.h"

#include <algorithm>
#include <string_view>

#include "fold.h"
#include "platform.h"
#include "xxh64.h"

namespace resweld {

namespace {

bool is_plain(std::string_view part) {
    if (part.empty() || part.front() == ' ' || part.back() == ' ' || part.back() == '.') {
        return false;
    }
    for (char c : part) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) return false;
        if (std::string_view("\\/:*?\"<>|~").find(c) != std::string_view::npos) return false;
    }
    return true;
}

std::uint64_t folded_digest(std::string_view part) {
    std::string folded(part);
    for (char& c : folded) c = fold_ascii(c);
    return xxh64_of(folded);
}

}  // namespace

bool directory_listings::may_exist(const std::string& name) {
    const std::string directory_name = platform::directory_part(name);
    const std::string_view part = std::string_view(name).substr(directory_name.size());
    if (!is_plain(part)) return true;
    auto it = directories_.find(directory_name);
    if (it == directories_.end()) {
        if (directories_.size() >= directories_limit) return true;
        it = directories_.emplace(directory_name, directory{}).first;
    }
    directory& d = it->second;
    if (!d.listed && ++d.lookups > lookups_before_listing) list(directory_name, d);
    if (!d.usable) return true;
    return std::binary_search(d.names.begin(), d.names.end(), folded_digest(part));
}

void directory_listings::list(const std::string& name, directory& d) {
    d.listed = true;
    bool ascii = true;
    const bool whole = platform::list_directory(name, [&](std::string_view n) {
        ascii = std::all_of(n.begin(), n.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii || names_held_ >= names_limit) return false;
        d.names.push_back(folded_digest(n));
        ++names_held_;
        return true;
    });
    if (whole && ascii && names_held_ < names_limit) {
        std::sort(d.names.begin(), d.names.end());
        d.usable = true;
    } else {
        names_held_ -= d.names.size();
        d.names = {};
    }
}

}  // namespace resweld
