#include "runner.h"

#include "crash_code.h"
#include "platform.h"
#include "failure.h"

namespace resweld {

std::string to_string(const argument_list& args) {
    std::string text;
    for (const std::string& arg : args) {
        if (text.size() + 1 + arg.size() > echo_limit) {
            throw range_error("command line longer than " + std::to_string(echo_limit) +
                              " characters; pass long linker options in a response file "
                              "instead, as -largs @file");
        }
        text += ' ';
        text += arg;
    }
    return text;
}

std::int32_t return_code(std::int64_t raw) {
    if (raw < 0) return 4;
    auto code = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    return code < 0 ? 4 : code;
}

void run(const std::string& program, const argument_list& args, run_context& context) {
    platform::write_stdout(program + to_string(args) + "\n");

    const platform::spawn_result child = platform::spawn_and_wait(program, args);
    // The report on standard output reads as any failing child's would, so
    // a start failure or a crash is told apart here.
    if (child.code < 0) {
        platform::write_stderr("resweld: cannot start " + program + ": " + child.reason + "\n");
    }
    const std::string crash = crash_notice(program, child.code);
    if (!crash.empty()) platform::write_stderr(crash);
    std::int32_t code = return_code(child.code);
    context.status = code;
    if (code != 0) throw run_error(code, child.interrupt);
}

void run_step(const std::string& program, const argument_list& args, const std::string& target,
              run_context& context) {
    const std::optional<platform::file_version> before = platform::version_of(target);
    try {
        run(program, args, context);
    } catch (const run_error&) {
        const std::optional<platform::file_version> after = platform::version_of(target);
        if (after && (!before || *after != *before)) {
            try {
                platform::remove_file(target);
                platform::write_stderr("resweld: removed " + target + ": " + program +
                                       " failed after writing it\n");
            } catch (const failure& f) {
                platform::write_stderr("resweld: " + program + " failed after writing " + target +
                                       ", which stays: " + f.message() + "\n");
            }
        }
        throw;
    }
}

}  // namespace resweld
