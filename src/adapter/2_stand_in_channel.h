#pragma once

// What the adapter tells the copy of itself that windres runs as its
// preprocessor, and what that copy tells it back, through a scratch file
// that the adapter names on the preprocessor's command line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile_record.h"

namespace resweld::adapter {

// The switch that makes the adapter windres's preprocessor; its value is
// the channel's file name in hexadecimal digits, which no shell and no
// command-line splitting changes.
extern const char* const preprocessor_switch;
std::string preprocessor_argument(const std::string& channel);
// The channel's name, when `arg` is that switch.
std::optional<std::string> channel_of(std::string_view arg);

struct preprocessor_job {
    // The windres that runs, whose name picks the preprocessor when the
    // line chose none.
    std::string windres;
    // The line's --preprocessor; empty for windres's own choice.
    std::string preprocessor;
    // Where windres looks for a statement's file after the working
    // directory. GNU windres: the -I directories, then the script's own.
    std::vector<std::string> search;
    // llvm-windres: the script's directory, then the -I directories.
    std::vector<std::string> llvm_search{};
    // The target llvm-windres hands its own preprocessor (clang).
    std::string llvm_target{};
    // Whether the headers found in system directories are listed too.
    bool system_headers = false;
    // Whether the compile's messages end on a terminal, where the default
    // preprocessor would colour them.
    bool colour = false;
    // What the copy's scratch files and links go beside (the record): the
    // channel may be held in memory, in no directory.
    std::string beside{};
};
// What the compile read besides the script, as the preprocessor saw it.
struct preprocessor_findings {
    // The headers, as the preprocessor's dependency output names them.
    std::vector<std::string> headers;
    // The statements' files, as windres was handed them.
    std::vector<std::string> files;
    // The places windres's look-up passed over before each of them.
    std::vector<std::string> passed_over;
    // The directories searched in any letter case, for a file or a header.
    std::vector<recorded_listing> listings;
};

// The channel holds the job, and then, appended to it, the findings, or
// the mark of a copy that failed: a windres that ran no copy at all leaves
// the job alone in it.
std::string encode(const preprocessor_job& job);
std::string encode(const preprocessor_findings& findings);
std::string failed_mark();
// Empty when the text is not one that encode() wrote (for the findings,
// after the job's).
std::optional<preprocessor_job> decode_job(std::string_view text);
std::optional<preprocessor_findings> decode_findings(std::string_view text);

}  // namespace resweld::adapter
