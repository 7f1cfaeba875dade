#pragma once

// What one run of the preprocessor read. The copy of the adapter that
// windres runs as its preprocessor, and the adapter's own run after
// llvm-windres 14 compiled alone, both run it as windres would, read its
// dependency output and look up each statement's file through these.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "2_stand_in_channel.h"
#include "argument_list.h"
#include "platform.h"

namespace resweld::adapter {

// The preprocessor as windres would run it: the first of `programs` that
// starts, its text in `text`; `reasons` says why none did. With `errors`,
// its standard error goes into that file.
platform::spawn_result run_preprocessor(const std::vector<std::string>& programs,
                                        const argument_list& line, std::string& text,
                                        std::string& reasons, const std::string& errors = "");

// The headers the preprocessor read, from its dependency output in the
// file `output`, the script left out: each as the absolute name of the file
// `file_of` gives for it. Empty when the output does not parse.
using header_file = std::function<std::string(const std::string& name)>;
std::optional<std::vector<std::string>> headers_read(const std::string& output,
                                                     const std::string& script,
                                                     const header_file& file_of);

// Each file a statement names, looked up as windres does in `search` after
// the working directory, once however many statements name it; what the
// look-up found, passed over and listed goes into `findings`.
class statement_files {
public:
    statement_files(const std::vector<std::string>& search, preprocessor_findings& findings)
        : search_(search), findings_(findings) {}

    // What windres is to be handed in place of `name`: the absolute name of
    // the file found, as a string; empty when none is found or no string
    // holds its name, where windres is left to find it.
    const std::string& replacement(const std::string& name);

private:
    const std::vector<std::string>& search_;
    preprocessor_findings& findings_;
    std::map<std::string, std::string> replacements_;
};

}  // namespace resweld::adapter
