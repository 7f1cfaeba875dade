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
                              " characters");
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

    std::int64_t raw = platform::spawn_and_wait(program, args);
    platform::write_stderr(crash_notice(program, raw));
    std::int32_t code = return_code(raw);
    context.status = code;
    if (code != 0) throw run_error(code);
}

}  // namespace resweld
