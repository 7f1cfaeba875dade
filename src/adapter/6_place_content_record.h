#pragma once

// What a compile read and wrote, digested into the record that lets
// resweld decide by content (compile_record.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compile_record.h"
#include "platform.h"

namespace resweld::adapter {

struct compile_input {
    // Absolute.
    std::string name;
    // Its version before the compile began, when it was taken.
    std::optional<platform::file_version> before;
    // Its digest and the version read, when it was digested already
    // (platform::opened_as_recorded()): not read again.
    std::optional<recorded_file> digested{};
    std::optional<platform::file_version> read{};
};

// The record of a good compile of `script` into `output` (the name as the
// command line gave it, which is the make rule's target), which read
// `inputs` (the script among them; it is put first when missing) and
// found nothing at `passed_over` (absolute names). Each input and the
// output are digested now. An input is recorded as unknown, which makes
// the next link compile again, when it changed during the compile or the
// digest (its version now is not `before`, or it moved while it was read),
// when, without a `before`, its change time is not before `started`
// (platform::file_system_now() before the compile), or its last-write time is not
// before `started` nor after the file system's time once all is digested,
// so that it may have been written while the compile ran, or when it is
// gone; an output that cannot be read is unknown too. A last-write time
// after the end (a file dated ahead) leaves the file known; a change time
// cannot be set by hand.
// The output's bytes and state are those of `written` when it is given:
// the file that is to take the output's place.
// The file system's time once all is digested is that of a new file made
// beside the output, and removed; with `record_file`, that of the file the
// record is to be written into (platform::write_file_at_once()), made
// beside `record_file->name` and kept in `record_file->made`: a file made
// costs ext4 a search for a free inode, a fifth of a millisecond on a
// large, busy file system.
struct record_file {
    std::string name;
    std::unique_ptr<platform::scratch_file> made{};
};
compile_record make_compile_record(const std::string& output, const std::string& script,
                                   const std::vector<compile_input>& inputs,
                                   const std::vector<std::string>& passed_over,
                                   std::int64_t started, const std::string& written = "",
                                   record_file* into = nullptr);

}  // namespace resweld::adapter
