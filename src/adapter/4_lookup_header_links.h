#pragma once

// Headers that a script written on Windows names as Windows finds them
// (backslashes, other letters), given to the preprocessor under those
// names: a link to each file, in a scratch directory that goes last on the
// include path, named as the script writes it. The preprocessor takes
// "..\res\ids.h" as one file name on POSIX, and one is made of that name.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "include_line.h"
#include "platform.h"
#include "resource_lookup.h"

namespace resweld::adapter {

class header_links {
public:
    // How many directories a name may climb ("..") and still be linked.
    static constexpr int most_climbed = 4;

    // The scratch directory goes in platform::memory_directory(), else
    // beside `beside`; its include directory lies `depth` (at most
    // most_climbed) directories below it, for names that climb as many.
    // Each directory made costs the compile time.
    explicit header_links(const std::string& beside, int depth = most_climbed);

    // How many directories above its include directory `name` climbs at
    // most, as the preprocessor reaches it; more than most_climbed when it
    // climbs further.
    static int climbed(const std::string& name);

    // The directory to put last on the preprocessor's include path.
    const std::string& include_dir() const { return include_dir_; }

    // Links `name`, as an #include line writes it, to the file `file`. False
    // when it is linked already, or cannot be made here (a name that climbs
    // out of the scratch directory, or one that a made directory holds).
    bool add(const std::string& name, const std::string& file);

    // The file a name in the preprocessor's dependency output stands for:
    // the linked file for one of these links, `name` itself otherwise. clang
    // writes the name of a link that holds a backslash with a "/" in its
    // place (SCRATCH/../res/ids.h for "..\res\ids.h"), as it reads it for
    // a Windows target: that name stands for the link too.
    std::string real_file(const std::string& name) const;

    bool empty() const { return linked_.empty(); }

    // `messages` of the preprocessor with each name of a file reached
    // through one of these links replaced by the file it leads to, so that
    // they name a file the user has. With `in_markers`, the names as the
    // preprocessor writes them in its line markers (`\` and `"` escaped).
    std::string shown(std::string_view messages, bool in_markers) const;

    // Keeps what the look-up that found a linked file passed over, by
    // absolute names, for the record: a file that appears there, in any
    // letter case, is what the preprocessor would read instead.
    void add_passed_over(const lookup_result& found);
    const std::vector<std::string>& passed_over() const { return passed_over_; }
    const std::vector<recorded_listing>& listings() const { return listings_; }

private:
    // `name` as the preprocessor reaches it from include_dir(), relative to
    // the scratch directory, without "." or ".." parts; empty when it climbs
    // out.
    std::string place_of(const std::string& name) const;

    platform::scratch_directory dir_;
    int depth_;
    std::string include_dir_;
    std::map<std::string, std::string> linked_;
    // The names with a backslash, each as clang writes it after the include
    // directory, with their files.
    std::map<std::string, std::string> linked_as_clang_writes_;
    // Each name as written with its file, longest names first.
    std::vector<std::pair<std::string, std::string>> written_;
    std::vector<std::string> passed_over_;
    std::vector<recorded_listing> listings_;
};

// The #include lines of a file's text whose name is written out and not
// empty, in order: a "#" first on its line (blanks before it allowed), read
// as read_include_line reads it.
std::vector<include_line> include_lines(std::string_view text);

// The names a dependency output made with -MG lists that are no file
// (`opens` does not hold): the headers the preprocessor did not find, as
// written. The first prerequisite of each rule, its source, is left out.
std::vector<std::string> missing_headers(const std::string& output, const file_check& opens);

// The directories of the preprocessor's own search path, in order, from
// what `-v` writes on standard error (the lines after `#include <...>
// search starts here:`).
std::vector<std::string> search_path_of(const std::string& messages);

}  // namespace resweld::adapter
