#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "1_plan_depfile_request.h"
#include "1_plan_job.h"
#include "2_stand_in.h"
#include "2_stand_in_channel.h"
#include "2_stand_in_readable_script.h"
#include "3_preprocessor.h"
#include "5_backend_llvm14.h"
#include "6_place_finish.h"
#include "6_place_output.h"
#include "crash_code.h"
#include "failure.h"
#include "platform.h"

namespace {

using namespace resweld;

// How a compile ended: the exit status, and the line for standard error
// (less the program's name and the line end), empty for none.
struct compile_end {
    int status = 0;
    std::string message;
};

// What one compile holds until it ends; its scratch files go with it.
struct compile_state {
    std::optional<adapter::readable_script> script;
    std::unique_ptr<platform::memory_file> channel;
    std::optional<adapter::depfile_request> request;
    std::optional<adapter::output_swap> swap;
    // When the compile started, on the file system's clock, and the input
    // as it was then: what the record's digests are held against.
    std::int64_t started = 0;
    std::optional<platform::file_version> input_before;
};

// The file system's time, from a file just made beside the output: the
// scratch file windres is to write, or the channel when that is in no
// directory, or else one made for it (in the temporary directory where
// the output's takes no new file).
std::optional<std::int64_t> file_system_time(const adapter::compile_job& job,
                                             const compile_state& state) {
    if (const std::optional<std::int64_t> started = state.swap->started()) return started;
    if (state.channel && !state.channel->in_memory()) {
        if (const auto written = platform::version_of(state.channel->name())) return written->written;
    }
    if (const auto now = platform::file_system_now(job.record)) return now;
    // A directory that takes no new file: the clock of the temporary one,
    // where the scratch files went too.
    return platform::file_system_now(platform::temporary_directory() +
                                     platform::file_part(job.record));
}

// The adapter in the compile where it can stand there, the depfile the
// line asks for taken to be answered, windres's output pointed beside the
// target, and a UTF-16 script copied. Fails as the file operations do.
void prepare(const std::string& name, const std::string& windres, adapter::compile_job& job,
             compile_state& state) {
    if (job.input_is_script) state.request = adapter::take_depfile_request(job);
    if (state.request) {
        // Answered as the record is, when the line asks for no other.
        if (job.record.empty()) {
            job.record = state.request->file;
            job.rule_target = state.request->target;
        } else {
            platform::remove_file(state.request->file);
        }
    }
    state.channel = adapter::stand_in_the_compile(job, name, windres, state.request);
    // Last, as they name other files in place of the output and the input
    // where the line has them.
    state.swap.emplace(job);
    try {
        state.script.emplace(job);
    } catch (const failure& f) {
        throw use_error("cannot copy " + job.input + " as UTF-8: " + f.message());
    }
    if (job.record.empty()) return;
    const std::optional<std::int64_t> now = file_system_time(job, state);
    if (!now) throw device_error("cannot read the file system's time beside " + quoted(job.record));
    state.started = *now;
    state.input_before = platform::version_of(job.input);
}

// After a good compile by a windres that ran its own preprocessor: what
// that read, found by the adapter's own run of it, for the record.
void find_what_windres_read(const adapter::compile_job& job, const std::string& windres,
                            const compile_state& state, const adapter::windres_backend& alone) {
    if (const auto findings =
            adapter::own_preprocessor_findings(job, windres, alone, job.record,
                                               state.request && state.request->system_headers)) {
        platform::append_to_file(state.channel->name(), adapter::encode(*findings));
    }
}

// windres run on the line as it stands, with no record: its help, its
// refusal, its output to standard output are its own.
compile_end windres_alone(const std::string& windres, const argument_list& args) {
    platform::spawn_result child;
    try {
        child = platform::spawn_and_wait(windres, args);
    } catch (const failure& refused) {
        // A batch-file windres with an argument cmd.exe would act on.
        return {127, "cannot run " + windres + ": " + refused.message()};
    }
    if (child.code < 0) {
        return {127, "cannot start " + windres + ": " + child.reason +
                         "; set WINDRES to choose the windres to run"};
    }
    if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
    return {static_cast<int>(child.code), ""};
}

// Runs windres for the job, the adapter standing in its compile where it
// can, and puts the output and the records in place.
compile_end compile(const std::string& name, const std::string& windres,
                    adapter::compile_job& job) {
    compile_state state;
    try {
        prepare(name, windres, job, state);
    } catch (const failure& f) {
        return {1, f.message()};
    }
    adapter::windres_run run;
    try {
        run = adapter::run_windres(name, windres, job, state.channel.get(), state.request);
    } catch (const failure& refused) {
        // A batch-file windres with an argument cmd.exe would act on.
        return {127, "cannot run " + windres + ": " + refused.message()};
    }
    const platform::spawn_result& child = run.child;
    if (child.code < 0) {
        return {127, "cannot start " + windres + ": " + child.reason +
                         "; set WINDRES to choose the windres to run"};
    }
    // Ending by the signal runs no destructor; the scratch files go first.
    if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
    const std::string crash = crash_notice(windres, child.code, name);
    if (!crash.empty()) platform::write_stderr(crash);
    if (child.code != 0) return {static_cast<int>(child.code), ""};
    if (state.channel && run.alone) {
        try {
            find_what_windres_read(job, windres, state, *run.alone);
        } catch (const failure& f) {
            return {1, "cannot record what " + job.input + " brings in: " + f.message()};
        }
    }
    const std::string channel = state.channel ? state.channel->name() : "";
    const int status =
        adapter::finish_compile(name, job, *state.swap, channel, state.started, state.input_before);
    // A request given back to the preprocessor, which answered it itself,
    // leaves no record of the adapter's.
    const auto& request = state.request;
    if (status != 0 || !request || channel.empty() || job.record.empty() ||
        job.record == request->file) {
        return {status, ""};
    }
    return {adapter::answer_depfile_request(name, job, *request, channel, state.started,
                                            state.input_before),
            ""};
}

// The adapter's version line; under a windres name then windres's own
// answer to the line, so that build tools that read it to tell GNU windres
// see the windres it runs (none where it cannot be started).
compile_end show_version(const std::string& name, const std::string& windres,
                    const argument_list& args) {
    try {
        platform::write_stdout("resweld-windres " RESWELD_VERSION "\n");
    } catch (const failure& f) {
        return {1, f.message()};
    }
    if (!adapter::is_driver_name(name)) return {};
    // Without a windres to run, the adapter's own version still stands.
    const compile_end answer = windres_alone(windres, args);
    return answer.status == 127 && !answer.message.empty() ? compile_end{} : answer;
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
    std::optional<adapter::compile_job> job;
    compile_end end;
    if ((job = adapter::plan_job(name, args))) {
        end = compile(name, windres, *job);
    } else {
        switch (adapter::answer_of(name, args)) {
            // Under any of its names, so that `rc --version` tells which rc is on PATH.
            case adapter::line_answer::VERSION: end = show_version(name, windres, args); break;
            case adapter::line_answer::WINDRES_ALONE: end = windres_alone(windres, args); break;
            case adapter::line_answer::USAGE:
                platform::write_stderr(std::string(adapter::usage) + "\n");
                return 2;
        }
    }
    if (!end.message.empty()) platform::write_stderr(name + ": " + end.message + "\n");
    return end.status;
}
