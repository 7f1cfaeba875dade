#pragma once

// How the output of a compile that leaves a record comes into place with
// it. windres writes a scratch file beside the file the output names
// (through its symbolic links, a dangling one too), whose name ends in that
// file's extension (which tells windres the format). A file, not a
// directory: ext4 makes a directory by searching its block groups for room,
// which cost each compile about half a millisecond. After a good
// compile, holding the directory lock of the record's directory so that
// compiles into one output at once put their pairs in place one after the
// other, the old target goes, the new record is put in place whole, and
// then the new output. Stopped at any moment, SIGKILL included, the
// adapter leaves the old target with its old record, or no target, or the
// new one with the record that describes it: a failed or interrupted
// compile leaves the old pair as it was.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "1_plan_job.h"
#include "6_place_record.h"
#include "platform.h"

namespace resweld::adapter {

class output_swap {
public:
    // Points the job's windres output at the scratch file, when the job has
    // a record. Where none can be made beside the target (its directory is
    // missing or takes no new file, the target is a directory or cannot be
    // written), windres writes the target itself, in place, and says what
    // is wrong in its own words; the old record is then removed first, or
    // emptied where its directory takes no change, so that a failed compile
    // leaves none that vouches for anything. Fails as remove_file() does.
    explicit output_swap(compile_job& job);

    // The file windres writes.
    const std::string& written() const { return written_; }
    // Whether that is a file that is to take the target's place.
    bool swaps() const { return scratch_ != nullptr; }
    // Then the file system's time when its name was taken, before windres
    // ran; empty otherwise.
    std::optional<std::int64_t> started() const { return started_; }

    // After a good compile: the old target goes, then `planned` goes in
    // place as the record (or the old record goes, when there is none),
    // then the output. Where the old target cannot be removed (another
    // user's file in a sticky directory, which may be written), the output's
    // bytes are written into it instead, as windres alone would, between
    // the old record's removal and the new one's. Until the output is in
    // place an interrupt waits. Fails with the failure of a step that went
    // wrong, which leaves no target or no record.
    void put_in_place(planned_record& planned);

private:
    std::string record_;
    // The file the output takes the place of: the target, or the file a
    // link named so leads to.
    std::string target_;
    std::unique_ptr<platform::scratch_file> scratch_;
    std::optional<std::int64_t> started_;
    std::string written_;
};

}  // namespace resweld::adapter
