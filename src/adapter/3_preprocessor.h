#pragma once

// The adapter as windres's preprocessor. windres runs it as
// `ADAPTER --resweld-preprocessor=CHANNEL [what windres hands its
// preprocessor] SCRIPT`, llvm-windres with `-o FILE` after the script,
// which tells the two apart; it runs the real preprocessor as that windres
// would have, with its dependency output (on POSIX, for a script that names
// headers as only Windows finds them, also a run that lists the headers it
// misses, one that asks for its search path, and the compile's run again
// with links for those headers), hands windres the text with
// each file that a statement names replaced by the absolute name of the
// file windres's look-up finds, and puts what the compile read in the
// channel. So what windres opens is what the record lists.

#include <string>
#include <string_view>
#include <vector>

#include "3_preprocessor_script_names.h"
#include "argument_list.h"

namespace resweld::adapter {

// `name` is the tool's name for messages, `args` what follows the switch.
// The exit status for the process.
int run_as_preprocessor(const std::string& name, const std::string& channel,
                        const argument_list& args);

// `text` with each of `names` (from resource_file_names(text)) replaced by
// the string at the same place in `replacements`, where that is not empty;
// as many line ends follow each as its tokens spanned, so that windres's
// line numbers stay those of the text.
std::string rewritten_text(std::string_view text, const std::vector<named_file>& names,
                           const std::vector<std::string>& replacements);

}  // namespace resweld::adapter
