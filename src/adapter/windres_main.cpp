#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "content_record.h"
#include "crash_code.h"
#include "failure.h"
#include "output_swap.h"
#include "platform.h"
#include "preprocessor.h"
#include "preprocessor_channel.h"
#include "recording.h"
#include "windres_command.h"

namespace {

using namespace resweld;

// The channel to the copy of the adapter that windres runs as its
// preprocessor, when the job compiles a script and the adapter can stand
// there; empty otherwise, and then windres runs its own and no record is
// written.
std::unique_ptr<platform::scratch_file> stand_in_the_compile(adapter::compile_job& job,
                                                           const std::string& name,
                                                           const std::string& windres) {
    if (!job.input_is_script) return nullptr;
    const std::string self = platform::own_program();
    if (!adapter::survives_windres_command_line(self)) {
        platform::write_stderr(name + ": no dependency record for " + job.input +
                               ": windres cannot run the adapter as its preprocessor from \"" +
                               self + "\"\n");
        job.record.clear();
        return nullptr;
    }
    auto channel = std::make_unique<platform::scratch_file>(job.record.empty() ? job.target
                                                                               : job.record);
    std::vector<std::string> search = job.include_dirs;
    const std::string script_dir = platform::directory_part(job.input);
    if (!script_dir.empty()) search.push_back(script_dir);
    platform::append_to_file(channel->name(), adapter::encode(adapter::preprocessor_job{
                                                  windres, job.preprocessor, std::move(search)}));
    adapter::stand_as_preprocessor(job, self, adapter::preprocessor_argument(channel->name()));
    return channel;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = adapter::tool_name(argc > 0 ? argv[0] : "");
    const argument_list args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty()) {
        if (std::optional<std::string> channel = adapter::channel_of(args[0])) {
            return adapter::run_as_preprocessor(name, *channel,
                                                argument_list(args.begin() + 1, args.end()));
        }
    }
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
    std::optional<adapter::readable_script> script;
    std::unique_ptr<platform::scratch_file> channel;
    std::optional<adapter::output_swap> swap;
    try {
        swap.emplace(*job);
        try {
            script.emplace(*job);
        } catch (const failure& f) {
            throw use_error("cannot copy " + job->input + " as UTF-8: " + f.message());
        }
        channel = stand_in_the_compile(*job, name, windres);
    } catch (const failure& f) {
        platform::write_stderr(name + ": " + f.message() + "\n");
        return 1;
    }
    std::int64_t started = 0;
    std::optional<platform::file_version> input_before;
    if (!job->record.empty()) {
        try {
            // The channel, just written, tells the file system's time.
            const std::optional<platform::file_version> written =
                channel ? platform::version_of(channel->name()) : std::nullopt;
            started = written ? written->written : adapter::file_system_now(job->record);
            input_before = platform::version_of(job->input);
        } catch (const failure& f) {
            platform::write_stderr(name + ": " + f.message() + "\n");
            return 1;
        }
    }
    platform::spawn_result child;
    try {
        // What windres started, the preprocessor above all, ends before this
        // does, whatever ended windres.
        platform::descendants_watch descendants;
        child = platform::spawn_and_wait(windres, job->windres_args);
        descendants.wait();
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
    // Ending by the signal runs no destructor; the scratch files go first.
    if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
    const std::string crash = crash_notice(windres, child.code, name);
    if (!crash.empty()) platform::write_stderr(crash);
    if (child.code != 0) return static_cast<int>(child.code);
    return adapter::finish_compile(name, *job, *swap, channel ? channel->name() : "", started,
                                   input_before);
}
