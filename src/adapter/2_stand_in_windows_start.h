#pragma once

// How a windres on Windows starts the adapter as its preprocessor. GNU
// windres builds one line, `PROGRAM ARGS SCRIPT` (PROGRAM in quotes when it
// holds a blank, SCRIPT when it holds one of ` &<>|%`), and runs it with
// popen, that is `cmd.exe /c LINE`. cmd.exe keeps the outer quotes only
// when the line holds no other quote and nothing of `&<>()@^|` stands
// between them; otherwise it drops the first and the last quote character,
// and the program is not found. With --use-temp-file GNU windres splits the
// line itself, at blanks outside a word that begins with a quote, and
// starts the program without cmd.exe. llvm-windres runs its preprocessor
// without cmd.exe either way, and --use-temp-file only keeps the
// backslashes of -D, -U and --preprocessor-arg values that it would take
// away otherwise; llvm-windres 14 ignores it.

#include <string>

#include "argument_list.h"

namespace resweld::adapter {

enum class windows_start {
    // The line reaches the adapter as windres would build it.
    AS_IS,
    // With --use-temp-file added, where cmd.exe would not start the
    // adapter: it changes nothing else of the compile for any windres.
    ADD_TEMP_FILE,
    // No line reaches the adapter under GNU windres.
    NONE,
};

// How the adapter, as `program` (`fits_code_page`: whether its name reaches
// a program of the system's ANSI code page unchanged, as windres's
// arguments do), stands as the preprocessor of the windres line
// `windres_args` (the adapter not yet in it) that compiles `script`, as the
// line names it.
windows_start windows_preprocessor_start(const argument_list& windres_args,
                                         const std::string& script, const std::string& program,
                                         bool fits_code_page);

}  // namespace resweld::adapter
