#pragma once

// The files a resource script brings in besides itself: headers and
// scripts it includes, and the files its resource statements name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_context.h"

namespace resweld {

struct script_reference {
    std::string name;
    // Named by #include or rcinclude: a header or script, read in turn.
    bool included = false;

    bool operator==(const script_reference& other) const {
        return name == other.name && included == other.included;
    }
};

// The names a script's text brings in: those of its "#include" lines, then
// those of its statements, each in text order. Lines spliced at a
// backslash before the line end, comments taken as one blank, then:
// - "#include" lines give the name between "" or <>, as it stands;
// - "rcinclude" gives the word or string after it;
// - a resource statement "name type [options] file" gives its file, for
//   every type but those that always carry a body (DIALOG, DIALOGEX, MENU,
//   MENUEX, ACCELERATORS, VERSIONINFO, TOOLBAR); a body in BEGIN/END or
//   braces in place of the file gives nothing.
// Strings read "" and \" as a quote and \\ as one backslash. Nothing inside
// a body counts, and #if is not evaluated. Empty names are left out.
std::vector<script_reference> scan_script(std::string_view text);

// How the walk sees files: whether a name finds one, and its text (empty
// when it cannot be read).
class script_files {
public:
    virtual ~script_files() = default;
    virtual bool exists(const std::string& name) = 0;
    virtual std::optional<std::string> read(const std::string& name) = 0;
};

// Includes are followed this deep, and at most this many files are read
// for one script, so that a cycle of ever new spellings of one name ends.
constexpr std::size_t include_depth_limit = 200;
constexpr std::size_t included_files_limit = 10000;

// Every file `script` brings in, directly or through what it includes, each
// once. A name is looked up next to the file that names it, then as it
// stands (in the working directory); one that finds no file is left out.
// A script that cannot be read brings in nothing.
std::vector<std::string> script_dependencies(const std::string& script, script_files& files);

// The time stamp of a file a script brings in; none when it is gone or is
// no regular file (a directory, a device), which counts as no file at all.
std::optional<std::int64_t> dependency_stamp(const std::string& name);

// The same for the files on disk, worked out once per run: later calls for
// the same script give what the first found.
const std::vector<std::string>& script_dependencies(const std::string& script,
                                                    run_context& context);

}  // namespace resweld
