#pragma once

// Where windres finds the file that a statement names.

#include <functional>
#include <string>
#include <vector>

namespace resweld::adapter {

struct lookup_result {
    // The file windres opens, as a name from the working directory; empty
    // when it opens none.
    std::string found;
    // The places looked at before it, where nothing could be opened.
    std::vector<std::string> passed_over;
};

// windres's look-up of `name`: as named (from the working directory), then
// in each of `dirs` in order (the -I directories, then the script's own);
// the first place where `opens` holds. On POSIX a name with backslashes
// that finds nothing so is looked up again with each backslash read as a
// "/", as windres on Windows would find it.
lookup_result find_resource_file(const std::string& name, const std::vector<std::string>& dirs,
                                 const std::function<bool(const std::string&)>& opens);

}  // namespace resweld::adapter
