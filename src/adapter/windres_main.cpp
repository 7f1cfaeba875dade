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
#include "windres_backend.h"
#include "windres_command.h"
#include "windres_try.h"
#include "depfile_request.h"

namespace {

using namespace resweld;

// Runs windres for the job, the adapter standing in its compile where it
// can, and writes the records; the exit status.
int compile(const std::string& name, const std::string& windres, adapter::compile_job& job) {
    std::optional<adapter::readable_script> script;
    std::unique_ptr<platform::scratch_file> channel;
    std::optional<adapter::depfile_request> request;
    std::optional<adapter::output_swap> swap;
    try {
        if (job.input_is_script) request = adapter::take_depfile_request(job);
        if (request) {
            // Answered as the record is, when the line asks for no other.
            if (job.record.empty()) {
                job.record = request->file;
                job.rule_target = request->target;
            } else {
                platform::remove_file(request->file);
            }
        }
        channel = adapter::stand_in_the_compile(job, name, windres, request);
        // Last, as they name other files in place of the output and the
        // input where the line has them.
        swap.emplace(job);
        try {
            script.emplace(job);
        } catch (const failure& f) {
            throw use_error("cannot copy " + job.input + " as UTF-8: " + f.message());
        }
    } catch (const failure& f) {
        platform::write_stderr(name + ": " + f.message() + "\n");
        return 1;
    }
    std::int64_t started = 0;
    std::optional<platform::file_version> input_before;
    if (!job.record.empty()) {
        try {
            // The channel, just written, tells the file system's time.
            const std::optional<platform::file_version> written =
                channel ? platform::version_of(channel->name()) : std::nullopt;
            started = written ? written->written : adapter::file_system_now(job.record);
            input_before = platform::version_of(job.input);
        } catch (const failure& f) {
            platform::write_stderr(name + ": " + f.message() + "\n");
            return 1;
        }
    }
    adapter::windres_run run;
    try {
        run = adapter::run_windres(name, windres, job, channel.get(), request);
    } catch (const failure& refused) {
        // A batch-file windres with an argument cmd.exe would act on.
        platform::write_stderr(name + ": cannot run " + windres + ": " + refused.message() + "\n");
        return 127;
    }
    const platform::spawn_result& child = run.child;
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
    if (channel && run.alone) {
        try {
            if (const auto findings =
                    adapter::own_preprocessor_findings(job, windres, *run.alone, channel->name(),
                                                       request && request->system_headers)) {
                platform::append_to_file(channel->name(), adapter::encode(*findings));
            }
        } catch (const failure& f) {
            platform::write_stderr(name + ": cannot record what " + job.input + " brings in: " +
                                   f.message() + "\n");
            return 1;
        }
    }
    const int status = adapter::finish_compile(name, job, *swap, channel ? channel->name() : "",
                                               started, input_before);
    // A request given back to the preprocessor, which answered it itself,
    // leaves no record of the adapter's.
    if (status != 0 || !request || !channel || job.record.empty() || job.record == request->file) {
        return status;
    }
    return adapter::answer_depfile_request(name, job, *request, channel->name(), started,
                                           input_before);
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
    const char* chosen = std::getenv("WINDRES");
    const std::string windres = adapter::windres_program(name, chosen ? chosen : "");
    // Under any of its names, so that `rc --version` tells which rc is on
    // PATH; under a windres name also the windres it runs, whose words
    // build tools read to tell GNU windres.
    if (args == argument_list{"--version"}) {
        try {
            std::string text = "resweld-windres " RESWELD_VERSION "\n";
            if (adapter::is_driver_name(name)) {
                const std::string line = adapter::probe_windres(windres).version_line;
                if (!line.empty()) text += "runs " + windres + ": " + line + "\n";
            }
            platform::write_stdout(text);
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
    return compile(name, windres, *job);
}
