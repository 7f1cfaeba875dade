#pragma once

// Where windres finds the file that a statement names, and where windres
// on Windows would find a file that a name written there means: one
// look-up for the adapter, which records what a compile read, and for the
// scan, which must find each file as windres would to stand for a compile.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compile_record.h"

namespace resweld {

struct lookup_result {
    // The file windres opens, as a name from the working directory; empty
    // when it opens none.
    std::string found;
    // The places looked at before it, where nothing could be opened.
    std::vector<std::string> passed_over;
    // When it was found in any letter case: each directory searched so, up
    // to and including the one that holds it ("" for the working
    // directory), with the names there that a part of the name matched.
    std::vector<recorded_listing> listings;
};

using file_check = std::function<bool(const std::string&)>;
// The names in a directory ("" for the working directory); empty when it
// cannot be listed.
using directory_lister =
    std::function<std::optional<std::vector<std::string>>(const std::string&)>;

// windres's look-up of `name`: as named (from the working directory), then
// in each of `dirs` in order (the -I directories, then the script's own);
// the first place where `opens` holds. On POSIX a name that finds nothing
// so is looked up as windres on Windows would find it: each backslash read
// as a "/", in each place again, and then in each place again with each
// part in any letter case (A to Z), from the names `names_in` lists. In
// that look-up an exact part wins; a part with several candidates and no
// exact one ends the look-up with nothing found, as does any other
// ambiguity: a guess would be a file windres on Windows might not open.
lookup_result find_resource_file(const std::string& name, const std::vector<std::string>& dirs,
                                 const file_check& opens, const directory_lister& names_in);

// The file a header name that the preprocessor did not find means on
// Windows: in each of `dirs` in order ("" for the working directory), with
// each backslash read as a "/", then in any letter case as above; none
// when there is none, or no single one. Absolute names are not looked up.
// What it passed over is each of `dirs` with the name as written, and the
// directories it searched in any letter case.
lookup_result find_header(const std::string& name, const std::vector<std::string>& dirs,
                          const file_check& opens, const directory_lister& names_in);

// The listings with each directory by its absolute name, as a record
// keeps them.
std::vector<recorded_listing> absolute_listings(std::vector<recorded_listing> listings);

// Its file alone.
std::string find_header_file(const std::string& name, const std::vector<std::string>& dirs,
                             const file_check& opens, const directory_lister& names_in);

}  // namespace resweld
