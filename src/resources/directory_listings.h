#pragma once

// Names known to find no file without asking the system: a scan that looks
// up a million names that are not there spends most of its time in the
// system's search for each, where one listing of the directory answers all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace resweld {

class directory_listings {
public:
    // False only when `name` surely finds no file: its last part is plain
    // (printable ASCII, none of \ / : * ? " < > | ~, no blank at either end,
    // no dot at the end, so that no system reads it as another name: a
    // Windows short name, a trailing dot dropped), the directory before it
    // was listed whole, every name listed there is ASCII, and none equals
    // that part without regard to case (as a file system that finds names
    // in any case compares them). True otherwise: then the system decides.
    // A directory is listed once, after `lookups_before_listing` names in
    // it, so that a script of a few names costs no listing.
    bool may_exist(const std::string& name);

    // Bounds on what is held: names listed (as 8-byte digests) and
    // directories counted; past them the system decides.
    static constexpr std::size_t lookups_before_listing = 32;
    static constexpr std::size_t names_limit = std::size_t(1) << 20;
    static constexpr std::size_t directories_limit = 4096;

private:
    struct directory {
        std::size_t lookups = 0;
        bool listed = false;
        // Listed whole, and only ASCII names: the digests may answer.
        bool usable = false;
        // Digests of the names folded to lower case, sorted.
        std::vector<std::uint64_t> names;
    };

    void list(const std::string& name, directory& d);

    std::unordered_map<std::string, directory> directories_;
    std::size_t names_held_ = 0;
};

}  // namespace resweld
