#include "2_stand_in.h"

#include <string_view>

#include "2_stand_in_channel.h"
#include "1_plan_options.h"
#include "2_stand_in_windows_start.h"
#include "adapter_files.h"
#include "failure.h"

namespace resweld::adapter {

namespace {

// The job as windres alone would run it: the adapter no longer its
// preprocessor, the request (if any) back in the line for the
// preprocessor to answer, and the line's own --preprocessor.
void as_alone(compile_job& job, const depfile_request* request) {
    job.line.preprocessor.clear();
    if (request) give_back(job, *request);
    if (!job.preprocessor.empty()) {
        job.line.preprocessor = spelled(option_role::PREPROCESSOR, job.preprocessor);
    }
}

platform::spawn_result spawn_watched(const std::string& windres, const argument_list& args) {
    // What windres started, the preprocessor above all, ends before this
    // does, whatever ended windres.
    platform::descendants_watch descendants;
    const platform::spawn_result child = platform::spawn_and_wait(windres, args);
    // An interrupt sent to the adapter alone reached windres alone: the
    // preprocessor, its gcc and cc1 would run on.
    if (child.interrupt != 0) descendants.end(child.interrupt);
    descendants.wait();
    return child;
}

// Whether windres failed without running the copy: the channel then holds
// the job alone, as the copy appends to it whether it fails or not.
bool ran_no_copy(const platform::spawn_result& child, const std::string& channel) {
    if (child.code <= 0 || child.interrupt != 0) return false;
    try {
        return decode_job(whole_file(channel)).has_value();
    } catch (const failure&) {
        return false;
    }
}

// How windres starts the adapter, as `self`, as its preprocessor; on POSIX
// as the line is, where the shell that windres runs it with takes the name.
windows_start windows_start_of(const compile_job& job, const std::string& self,
                               const std::string& windres) {
    if (!platform::backslash_separates_directories) {
        return survives_windres_command_line(self) ? windows_start::AS_IS : windows_start::NONE;
    }
    const windows_start start = windows_preprocessor_start(
        job.line.arguments(), job.line.input, self, platform::fits_system_code_page(self));
    // llvm-windres, which runs its preprocessor without cmd.exe, takes the
    // line as it is; that costs asking it, for these lines alone.
    if (start == windows_start::NONE && probe_windres(windres).is_llvm()) {
        return windows_start::AS_IS;
    }
    return start;
}

std::string whole_file_or_nothing(const std::string& name) {
    try {
        return whole_file(name);
    } catch (const failure&) {
        return {};
    }
}

}  // namespace

std::unique_ptr<platform::memory_file> stand_in_the_compile(
    compile_job& job, const std::string& name, const std::string& windres,
    const std::optional<depfile_request>& request) {
    const depfile_request* asked = request ? &*request : nullptr;
    if (!job.input_is_script) {
        as_alone(job, asked);
        return nullptr;
    }
    const std::string self = platform::own_program();
    const windows_start start = windows_start_of(job, self, windres);
    if (start == windows_start::NONE) {
        platform::write_stderr(name + ": no dependency record for " + job.input +
                               ": windres cannot run the adapter as its preprocessor from \"" +
                               self + "\"\n");
        job.record.clear();
        as_alone(job, asked);
        return nullptr;
    }
    const std::string& beside = job.record.empty() ? job.target : job.record;
    if (!platform::version_of(platform::directory_part(beside) + ".")) {
        // No directory for the output: windres says so in its own words.
        job.record.clear();
        as_alone(job, asked);
        return nullptr;
    }
    // The scratch files go beside the record, or, in a directory that takes
    // no new file (whose output and record windres and the adapter write in
    // place), in the temporary directory.
    std::string scratch_beside = beside;
    std::unique_ptr<platform::memory_file> channel;
    try {
        channel = std::make_unique<platform::memory_file>(scratch_beside);
    } catch (const failure&) {
        scratch_beside = platform::temporary_directory() + platform::file_part(beside);
        channel = std::make_unique<platform::memory_file>(scratch_beside);
    }
    preprocessor_job told{windres, job.preprocessor, job.include_dirs};
    told.beside = scratch_beside;
    const std::string script_dir = platform::directory_part(job.input);
    if (!script_dir.empty()) told.search.push_back(script_dir);
    told.llvm_search = llvm_search(job);
    told.llvm_target = llvm_target(job.line.arguments());
    told.system_headers = request && request->system_headers;
    told.colour = platform::standard_error_shows_colour();
    platform::append_to_file(channel->name(), encode(told));
    stand_as_preprocessor(job, self, preprocessor_argument(channel->name()),
                          start == windows_start::ADD_TEMP_FILE);
    return channel;
}

windres_run run_windres(const std::string& name, const std::string& windres, compile_job& job,
                        const platform::memory_file* channel,
                        const std::optional<depfile_request>& request) {
    windres_run run;
    if (!channel) {
        run.child = spawn_watched(windres, job.line.arguments());
        return run;
    }
    windres_backend backend;
    {
        // The try's messages wait until it is known whether it was the
        // compile.
        const platform::memory_file errors(job.record.empty() ? job.target : job.record);
        {
            const platform::standard_error_to_file captured(errors.name());
            run.child = spawn_watched(windres, job.line.arguments());
        }
        const std::string messages = whole_file_or_nothing(errors.name());
        if (!ran_no_copy(run.child, channel->name())) {
            platform::write_stderr_as_is(messages);
            return run;
        }
        backend = probe_windres(windres);
        if (backend.runs_named_preprocessor()) {
            platform::write_stderr_as_is(messages);
            return run;
        }
    }
    const std::string which = windres + " (LLVM " + std::to_string(backend.llvm_major) +
                              ") runs clang whatever --preprocessor names";
    const bool recorded = job.preprocessor.empty();
    if (recorded) {
        platform::write_stderr(name + ": " + which +
                               ": it compiles alone, and the record comes from the adapter's own "
                               "run of that clang\n");
        as_alone(job, nullptr);
        run.alone = backend;
    } else {
        platform::write_stderr(name + ": no dependency record for " + job.input + ": " + which +
                               "\n");
        job.record.clear();
        as_alone(job, request ? &*request : nullptr);
    }
    run.child = spawn_watched(windres, job.line.arguments());
    return run;
}

bool survives_windres_command_line(const std::string& program) {
    for (char c : program) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || std::string_view("_./:+,@=~ -").find(c) !=
                                                         std::string_view::npos;
        if (!plain) return false;
    }
    return !program.empty();
}

void stand_as_preprocessor(compile_job& job, const std::string& program,
                           const std::string& switch_argument, bool use_temp_file) {
    // The switch comes first of what windres hands on.
    argument_list& stood = job.line.preprocessor;
    stood = spelled(option_role::PREPROCESSOR, program);
    const argument_list handed = spelled(option_role::PREPROCESSOR_ARG, switch_argument);
    stood.insert(stood.end(), handed.begin(), handed.end());
    if (use_temp_file) {
        const argument_list temp_file = spelled(option_role::USE_TEMP_FILE);
        stood.insert(stood.end(), temp_file.begin(), temp_file.end());
    }
}

}  // namespace resweld::adapter
