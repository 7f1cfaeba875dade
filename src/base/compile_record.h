#pragma once

// The record of a compile whole: the make rule of dependency_record.h for
// make and gprbuild, then, in comment lines that a make-syntax reader
// skips, what each file the compile read was (its digest and its state
// when digested), what it wrote, and the places its look-up passed over
// because nothing was there. The tool decides by content from it.
//
// The adapter writes one after each compile. Where no compile did (a tool
// chain that writes none, a prebuilt object), resweld writes one of its
// own from the scan of the script, marked as the scan's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resweld {

// What tells one state of a file from another without reading it, in the
// platform's own units: size, last-write and change times at the finest
// grain kept, and which file it is (device and inode, or volume serial
// number and file ID). The record's copy of platform::file_version, whose
// fields these are (platform::recorded_state): unlike a version's, a
// state's comparison counts the change time, since the record must tell a
// file whose last-write time was set back.
struct file_state {
    std::uint64_t size = 0;
    std::int64_t written = 0;
    std::int64_t changed = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const file_state& other) const {
        return size == other.size && written == other.written && changed == other.changed &&
               volume == other.volume && index == other.index;
    }
    bool operator!=(const file_state& other) const { return !(*this == other); }
};

struct recorded_file {
    // Absolute.
    std::string name;
    // Of the bytes the compile read or wrote; empty when unknown (the file
    // changed while it was compiled or digested), which makes the step due.
    std::optional<std::uint64_t> digest;
    // When the digest was taken.
    file_state state;

    bool operator==(const recorded_file& other) const {
        return name == other.name && digest == other.digest && state == other.state;
    }
};

// Who wrote the record: the compile, or resweld from the scan of the
// script (a tool chain that writes none, a prebuilt object). SCAN_RC, the
// step from the script to the object by rc and res2coff, is only read
// (older records): a record whose script is the script says that much.
// The inputs of the scan's are what the scan finds, its places passed over
// those where a name it looked up found nothing.
enum class record_origin { COMPILE, SCAN, SCAN_RC };

// A directory that a look-up in any letter case (A to Z) searched for one
// part of a name, and the names there that are that part in any case: what
// the look-up found in the directory follows from those alone, so the
// answer can change only with them.
struct recorded_listing {
    // Absolute.
    std::string directory;
    // As the look-up sought it.
    std::string part;
    // Sorted; empty when there were none, or the directory could not be listed.
    std::vector<std::string> names;

    bool operator==(const recorded_listing& other) const {
        return directory == other.directory && part == other.part && names == other.names;
    }
};

// Whether a file last written at `written` may have been written while a
// compile ran, from `started` to `finished` on the file system's clock: a
// time after `finished` is a date set by hand or by a clock ahead, which
// says nothing of when the bytes changed; without `finished` any time from
// the start on counts.
inline bool written_during(std::int64_t written, std::int64_t started,
                           std::optional<std::int64_t> finished) {
    return written >= started && (!finished || written <= *finished);
}

// Whether an input last written at `input_written` may hold other bytes
// than the object last written at `object_written` was made from, both in
// the platform's units: an input not older than the object, to the finest
// time kept (a file system of two-second times ties more often), may have
// been written after it. The record of either writer keeps such an input as
// unknown, so that the next link compiles: the grain of the time rules
// cannot tell the two apart, and its bytes vouch for nothing.
inline bool may_postdate(std::int64_t input_written, std::int64_t object_written) {
    return input_written >= object_written;
}

// The names of `names` that are `part` in any letter case (A to Z), sorted.
std::vector<std::string> names_in_any_case(const std::vector<std::string>& names,
                                           std::string_view part);

struct compile_record {
    // The make rule's target: the output as the command line named it.
    std::string target;
    // The file compiled, by absolute name; also among the inputs.
    std::string script;
    recorded_file output;
    // The make rule lists their names, in this order.
    std::vector<recorded_file> inputs;
    // Absolute names where a look-up found nothing before it found a file.
    std::vector<std::string> passed_over;
    // The directories a look-up in any letter case searched, up to the file
    // it found.
    std::vector<recorded_listing> listings;
    record_origin origin = record_origin::COMPILE;
    // Of a record of the scan's: the scan saw every file by name and found
    // each where windres would, so the record lists every file a compile
    // reads (exact, as a compile's). Older records of the scan's never are.
    bool scan_saw_everything = false;

    bool operator==(const compile_record& other) const {
        return target == other.target && script == other.script && output == other.output &&
               inputs == other.inputs && passed_over == other.passed_over &&
               origin == other.origin && listings == other.listings &&
               scan_saw_everything == other.scan_saw_everything;
    }

    // Whether it lists every file the compile read: a compile's own record,
    // or one of a scan that saw every file.
    bool exact() const { return origin == record_origin::COMPILE || scan_saw_everything; }
};

// The record as read for the output `output` (absolute) when it was written
// in another tree (a copy, a move, another checkout): the longest run of
// trailing parts that the recorded output's name and `output` share (at
// least the file's own name) marks the tree's top in each, and every name
// under the old top is named under the new one; names outside it (system
// headers) stay as they are. Unchanged when the names already agree or
// share not even the file's name.
compile_record rebased(compile_record record, const std::string& output);

// The record's text: the make rule line (format_dependency_rule), then
// comment lines with every name percent-encoded, so that any byte a file
// system allows reads back and no line ends in a backslash, which would
// join the next line to a comment in make. Empty when the make rule cannot
// carry a name, or a name is empty.
std::optional<std::string> format_compile_record(const compile_record& record);

// The record from its text: exactly one make rule, its target the
// record's, then the comment lines as the format function writes them
// (LF or CR LF line ends). Empty when the text holds no such part (a record
// of an older adapter or of gcc, which parse_dependency_rules reads) or is
// malformed in any way.
std::optional<compile_record> parse_compile_record(std::string_view text);

}  // namespace resweld
