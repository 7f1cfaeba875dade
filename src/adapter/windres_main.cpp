#include <cstdlib>
#include <string>

#include "failure.h"
#include "platform.h"
#include "recording.h"
#include "windres_command.h"

int main(int argc, char** argv) {
    using namespace resweld;
    const std::string name = adapter::tool_name(argc > 0 ? argv[0] : "");
    const argument_list args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Under any of its names, so that `rc --version` tells which rc is on PATH.
    if (args == argument_list{"--version"}) {
        try {
            platform::write_stdout("resweld-windres " RESWELD_VERSION "\n");
        } catch (const failure& f) {
            platform::write_stderr(name + ": " + f.message() + "\n");
            return 1;
        }
        return 0;
    }
    std::optional<adapter::compile_job> job = adapter::plan_job(name, args);
    if (!job) {
        platform::write_stderr(std::string(adapter::usage) + "\n");
        return 2;
    }

    const char* chosen = std::getenv("WINDRES");
    const std::string windres = adapter::windres_program(name, chosen ? chosen : "");
    // A record left from an earlier compile would outlive a failed one.
    if (!job->record.empty()) {
        try {
            platform::remove_file(job->record);
        } catch (const failure& f) {
            platform::write_stderr(name + ": " + f.message() + "\n");
            return 1;
        }
    }
    std::optional<adapter::readable_script> script;
    try {
        script.emplace(*job);
    } catch (const failure& f) {
        platform::write_stderr(name + ": cannot copy " + job->input + " as UTF-8: " + f.message() +
                               "\n");
        return 1;
    }
    platform::spawn_result child;
    try {
        child = platform::spawn_and_wait(windres, job->windres_args);
    } catch (const failure& refused) {
        // A batch-file windres with an argument cmd.exe would act on.
        platform::write_stderr(name + ": cannot run " + windres + ": " + refused.message() + "\n");
        return 127;
    }
    if (child.code < 0) {
        platform::write_stderr(name + ": cannot start " + windres + ": " + child.reason +
                               "; set WINDRES to choose the windres to run\n");
        return 127;
    }
    if (child.interrupt != 0) {
        // Ending by the signal runs no destructor: the UTF-8 copy goes first.
        script.reset();
        platform::end_by_interrupt(child.interrupt);
    }
    if (child.code != 0 || job->record.empty()) return static_cast<int>(child.code);
    try {
        const std::string not_recorded = adapter::write_record(*job, windres);
        if (!not_recorded.empty()) {
            platform::write_stderr(name + ": no dependency record for " + job->input + ": " +
                                   not_recorded + "\n");
        }
    } catch (const failure& f) {
        platform::write_stderr(name + ": cannot record what " + job->input + " brings in: " +
                               f.message() + "\n");
        return 1;
    }
    return 0;
}
