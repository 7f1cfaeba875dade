#include "2_stand_in_windows_start.h"

#include <optional>
#include <string_view>

#include "1_plan_options.h"

namespace resweld::adapter {

namespace {

bool holds_any(const std::string& text, std::string_view chars) {
    return text.find_first_of(chars.data(), 0, chars.size()) != std::string::npos;
}

}  // namespace

windows_start windows_preprocessor_start(const argument_list& windres_args,
                                         const std::string& script, const std::string& program,
                                         bool fits_code_page) {
    const std::optional<windres_line> line = read_windres_line(windres_args);
    if (!fits_code_page || !line) return windows_start::NONE;
    std::optional<bool> temp_file_chosen;
    // Whether windres's own split hands the preprocessor what a program's
    // start-up code makes of the line after cmd.exe, for every windres: no
    // quote, nothing cmd.exe acts on, and no backslash that llvm-windres
    // takes away without --use-temp-file. A blank or a parenthesis, which
    // GNU windres writes after a backslash, splits and stays the same in
    // both.
    bool splits_alike = true;
    bool quote_handed = false;
    for (const option_use& use : line->options) {
        if (use.option->role == option_role::USE_TEMP_FILE) temp_file_chosen = true;
        if (use.option->role == option_role::NO_USE_TEMP_FILE) temp_file_chosen = false;
        if (!use.option->to_preprocessor) continue;
        if (holds_any(use.value, "\"'%^&|<>")) splits_alike = false;
        if (use.option->role != option_role::INCLUDE_DIR && holds_any(use.value, "\\")) {
            splits_alike = false;
        }
        if (holds_any(use.value, "\"")) quote_handed = true;
    }
    // GNU windres's own rule for the script's quotes.
    const bool script_quoted = script != "-" && holds_any(script, "& <>|%");
    // Its split ends a word that begins with a quote at the next one.
    const bool script_splits =
        !script_quoted && !script.empty() && (script[0] == '"' || script[0] == '\'');
    // The line's own choice stands; windres alone splits the script so too.
    if (temp_file_chosen.value_or(false)) return windows_start::AS_IS;
    // cmd.exe also splits an unquoted word at , ; and = (seen under wine).
    const bool through_cmd =
        !holds_any(program, "\"&<>()@^|%,;=\t") &&
        (!holds_any(program, " ") || (!script_quoted && !quote_handed));
    // windres's --use-temp-file leaves two empty files in %TEMP% at each
    // compile: it is added only where cmd.exe would not start the adapter.
    if (through_cmd) return windows_start::AS_IS;
    if (!temp_file_chosen && splits_alike && !script_splits) return windows_start::ADD_TEMP_FILE;
    return windows_start::NONE;
}

}  // namespace resweld::adapter
