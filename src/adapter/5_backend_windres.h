#pragma once

// Which windres the adapter runs, told by what it says of itself, and how
// that windres runs its preprocessor: GNU windres hands its preprocessor
// the line's arguments and the script and reads the text from standard
// output; llvm-windres hands it `ARGS SCRIPT -o FILE` and reads FILE, and
// when the line names none it runs clang for the mingw target.

#include <string>
#include <vector>

#include "1_plan_job.h"
#include "argument_list.h"

namespace resweld::adapter {

struct windres_backend {
    // The first line of its --version; empty when it printed none.
    std::string version_line;
    // LLVM's major version for an llvm-windres; 0 for any other windres.
    int llvm_major = 0;

    bool is_llvm() const { return llvm_major > 0; }
    // Whether the windres runs the program its --preprocessor names:
    // llvm-windres 14 takes the name for argv[0] only, and runs clang.
    bool runs_named_preprocessor() const { return llvm_major == 0 || llvm_major >= 15; }
};

// What `windres --version` says; the backend of a windres that cannot be
// run, or says nothing, is taken for GNU windres, whose failure to start
// the compile then reports.
windres_backend probe_windres(const std::string& windres);

// The backend as `version_text` (a --version output) tells it.
windres_backend backend_of_version(const std::string& version_text);

// The target llvm-windres hands clang for `windres_args` (-F, --target).
std::string llvm_target(const argument_list& windres_args);

// The programs llvm-windres tries as its preprocessor when the line names
// none, in its order: from 15 on, `<target>-clang`, `clang-<major>`,
// `clang` and `clang-cl` in the directory of windres's own file (links
// followed), then in the directory it is found in, then `clang` on the
// search path; before 15 only the last.
std::vector<std::string> llvm_preprocessors(const std::string& windres, int llvm_major,
                                            const std::string& target);

// What llvm-windres's own preprocessor is given before the line's
// arguments.
argument_list llvm_preprocessor_options(const std::string& target);

// The arguments llvm-windres 14 hands its preprocessor from
// `windres_args`, in their order: -I DIR, -D NAME, -U NAME and each
// --preprocessor-arg, a backslash in the last three quoting the character
// after it.
argument_list llvm_preprocessor_arguments(const argument_list& windres_args);

// The file a name in clang's dependency output means: clang writes each
// backslash of a name as a "/", so on POSIX a name that opens no file is
// looked for with some of its "/" read as backslashes, each "/" kept only
// where a directory ends. `name` itself when it opens or nothing is found.
std::string file_clang_named(const std::string& name);

// Where llvm-windres looks for the file a statement names, after the
// working directory: the script's directory, then the -I directories.
std::vector<std::string> llvm_search(const compile_job& job);

// The preprocessors windres tries when it is given none, in its order:
// `<prefix>-gcc` beside a windres named `<prefix>-windres`, then gcc.
std::vector<std::string> default_preprocessors(const std::string& windres);

}  // namespace resweld::adapter
