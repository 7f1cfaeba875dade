#pragma once

// The files a resource script brings in besides itself: headers and
// scripts it includes, and the files its resource statements name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
// those of its statements, each once, in text order. A byte-order mark is
// skipped, and a script in UTF-16 (little or big endian, with its mark) is
// read as its UTF-8 text. Lines spliced at a backslash before the line end,
// comments taken as one blank, then:
// - "#include" lines give the name between "" or <>, as it stands;
// - "rcinclude" gives the word or string after it;
// - a resource statement "id type [options] file" gives its file, for
//   every type but those that always carry a body (BODY_TYPE in the table
//   of resource_language.h, which says what each word is); a body in
//   BEGIN/END or braces in place of the file gives nothing.
// The statements are read twice at once, as windres reads them and as
// Microsoft's rc does (resource_language.h), and the names of both
// readings count: "1 dialog "f.bin"" gives f.bin (windres's keywords are
// capitals only), "1 RCDATA SHARED "a.bin"" gives SHARED and a.bin (to
// windres SHARED is the file), "1 RCDATA "c" ".bin"" gives c and c.bin
// (windres joins adjacent strings), "\x61.bin" gives a.bin and \x61.bin.
// The id may be an expression: "(BASE + 1)", or operands joined by an
// operator ("BASE + 3", "A|B"); an option's arguments likewise
// ("LANGUAGE LANG_ENGLISH, SUBLANG_DEFAULT"). A macro call that stands
// alone, such as "VERSION_INFO("app", "app.exe")" ending its line, is a
// statement of its own and gives nothing. So is an id alone on its line
// when the next line starts with no type keyword, and a word in the type's
// place followed by a type keyword was no type: either way the statement
// starts again there, so an unknown macro on a line of its own
// ("RESOURCES" then "1 ICON a.ico" or "1 24 app.manifest") costs nothing
// after it.
// Strings read "" and \" as a quote and \\ as one backslash, and with
// windres's escapes besides. Nothing inside a body counts, and #if is not
// evaluated. Empty names, and names too long for any file system, are left
// out.
std::vector<script_reference> scan_script(std::string_view text);

// The same, over a text given in parts of any size (as a file is read):
// what finish() gives is what scan_script() gives for the whole text. Only
// the names found are held, never the text.
class script_scanner {
public:
    script_scanner();
    // Holds no name either: each goes to `each_name` as it is found, in
    // text order, as often as it stands there, and finish() gives nothing.
    explicit script_scanner(std::function<void(std::string_view name, bool included)> each_name);
    ~script_scanner();
    script_scanner(const script_scanner&) = delete;
    script_scanner& operator=(const script_scanner&) = delete;

    void feed(std::string_view part);
    std::vector<script_reference> finish();

    // Whether the text fed so far holds a directive that may make a name
    // the scan cannot see (directive_may_make_names in scan_tokens.h).
    bool may_make_unseen_names() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

// How the walk sees files: whether a name finds one, and its text (empty
// when it cannot be read).
class script_files {
public:
    virtual ~script_files() = default;
    virtual bool exists(const std::string& name) = 0;
    virtual std::optional<std::string> read(const std::string& name) = 0;

    // What the file a name finds is, so that two names of one file are one
    // file; empty when it finds none. By default the name itself.
    virtual std::optional<std::string> identify(const std::string& name) {
        return exists(name) ? std::optional<std::string>(name) : std::nullopt;
    }

    // Gives the file's text to `part` a piece at a time; false when it
    // cannot be read, whatever was given before. By default through read().
    virtual bool read_in_parts(const std::string& name,
                               const std::function<void(std::string_view)>& part) {
        std::optional<std::string> text = read(name);
        if (text) part(*text);
        return text.has_value();
    }

    // The file that `name`, found nowhere as written, means as windres
    // reads a name written on Windows (resource_lookup.h): a header, or the
    // file of a statement, named in `naming_directory` for the script in
    // `script_directory` ("" for the working directory). None by default.
    virtual std::optional<std::string> windows_spelling(const std::string& name, bool included,
                                                        const std::string& naming_directory,
                                                        const std::string& script_directory) {
        (void)name, (void)included, (void)naming_directory, (void)script_directory;
        return std::nullopt;
    }

    // The walk may have missed a file a compile reads: a name found
    // nowhere (a macro's, a system header), a directive that makes names,
    // a file it could not read whole, a bound reached. `why` says which.
    virtual void missed_some(const std::string& why) { (void)why; }
};

// Includes are followed this deep, and at most this many files are read
// for one script, so that a cycle of ever new spellings of one name ends.
constexpr std::size_t include_depth_limit = 200;
constexpr std::size_t included_files_limit = 10000;

// Every file `script` brings in, directly or through what it includes, each
// once whatever the names it goes by. A name counts wherever it finds a
// file: next to the file that names it, as it stands (in the working
// directory), and in the script's own directory; a header found in more
// than one of those places is read in each. A name that finds no file is
// left out, and one is looked up once (once the names kept pass a bound, a
// name not kept is looked up again, so that memory stays bounded however
// many names the script holds). A script that cannot be read brings in
// nothing.
std::vector<std::string> script_dependencies(const std::string& script, script_files& files);

// The time stamp of a file a script brings in; none when it is gone or is
// no regular file (a directory, a device), which counts as no file at all.
std::optional<std::int64_t> dependency_stamp(const std::string& name);

}  // namespace resweld
