/*
 * Gives windres a UTF-8 scratch copy of a script that begins with a UTF-16 byte-order mark, and
 * points the job's windres line at it. The object owns the copy, so it has to outlive the windres
 * run that reads it. A job without such a script is left as it was.
 */
#include "2_stand_in_readable_script.h"

#include <optional>
#include <string>

#include "1_plan_options.h"
#include "adapter_files.h"
#include "failure.h"
#include "utf16.h"

namespace resweld::adapter {

readable_script::readable_script(compile_job& job) {
    if (!job.input_is_script) return;
    std::optional<std::string> utf8;
    try {
        const std::string mark = platform::disk().read_prefix(job.input, 2);
        if (mark == "\xFF\xFE" || mark == "\xFE\xFF") utf8 = utf16_as_utf8(whole_file(job.input));
    } catch (const failure&) {
        // windres will say what is wrong with it.
    }
    if (!utf8) return;
    copy_ = std::make_unique<platform::scratch_file>(job.input);
    platform::append_to_file(copy_->name(), *utf8);
    job.line.input = copy_->name();
    argument_list& added = job.line.added;
    // This assignment replaces whatever `added` held, so it has to come before the input format is
    // appended below.
    if (!job.codepage_given) added = spelled(option_role::CODEPAGE, "65001");
    if (!job.input_format_given) {
        const argument_list format = spelled(option_role::INPUT_FORMAT, "rc");
        added.insert(added.end(), format.begin(), format.end());
    }
}

readable_script::~readable_script() = default;

}  // namespace resweld::adapter
