#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compile_record.h"
#include "compiler_kind.h"

namespace resweld {

// One per run, owned by the driver and lent by reference to the patcher,
// the resource rebuild and the command runner.
struct run_context {
    compiler_kind compiler = compiler_kind::RCL_EXE;
    // Last child return code, or 1 once a failure passed through the patcher.
    std::int32_t status = 0;
    // 1-based argument positions; 0 means none.
    std::size_t switch_index = 0;
    std::size_t ali_index = 0;
    // "--explain": each step's decision told on standard error.
    bool explain = false;
    // The targets brought up to date in this run (made, or found fresh),
    // by file name, each with the file it stands for: what it was made
    // from, or what that one stands for.
    std::map<std::string, std::string> settled;
    // The dependency records read so far, each once, by name.
    struct known_record {
        // Read and well formed, as make reads it.
        bool readable = false;
        // Its last-write time in seconds.
        std::int64_t stamp = 0;
        // Every prerequisite of its rules.
        std::vector<std::string> listed;
        // Its part that describes the compile whole, when it has one; as
        // the tool last wrote it back.
        std::optional<compile_record> content;
        // The content names this tree's files where the text names another's.
        bool rebased = false;
    };
    std::map<std::string, known_record> dependency_records;
    // What the scan of a script found, for the time rules and for the
    // record the tool writes where no compile wrote one: the files it
    // brings in (as the scan names them), the files read on the way with
    // their digests taken as they were read, and the places where a name
    // found no file, by absolute name.
    struct scanned_script {
        std::vector<std::string> found;
        std::vector<recorded_file> read;
        std::vector<std::string> passed_over;
        // The directories a look-up of a name written on Windows listed.
        std::vector<recorded_listing> listings;
        // False when the places were too many to keep: then no record.
        bool complete = true;
        // Why the scan may have missed a file a compile reads (the first
        // reason); empty when it saw every file by name, found each where
        // windres would, and its record lists every file a compile reads.
        std::string missed;
    };
    std::map<std::string, scanned_script> scans;
};

}  // namespace resweld
