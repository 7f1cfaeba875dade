#include "6_place_content_record.h"

#include "failure.h"

namespace resweld::adapter {

compile_record make_compile_record(const std::string& output, const std::string& script,
                                   const std::vector<compile_input>& inputs,
                                   const std::vector<std::string>& passed_over,
                                   std::int64_t started, const std::string& written,
                                   record_file* into) {
    compile_record record;
    record.target = output;
    record.script = platform::absolute_path(script);
    std::optional<platform::file_version> read;
    record.output = platform::digested_as_recorded(written.empty() ? output : written, &read);
    record.output.name = platform::absolute_path(output);

    std::vector<compile_input> all;
    bool script_listed = false;
    for (const compile_input& input : inputs) script_listed |= input.name == record.script;
    if (!script_listed) all.push_back({record.script, std::nullopt});
    all.insert(all.end(), inputs.begin(), inputs.end());

    std::vector<std::int64_t> modified;
    std::vector<std::int64_t> changed;
    std::vector<bool> timed;
    std::vector<bool> read_any;
    for (const compile_input& input : all) {
        read = input.read;
        recorded_file file = input.digested ? *input.digested
                                            : platform::digested_as_recorded(input.name, &read);
        const bool moved = input.before && (!read || platform::recorded_state(*input.before) !=
                                                         platform::recorded_state(*read));
        if (moved || !read) file.digest.reset();
        // Its version before tells exactly: the times only where there is none.
        timed.push_back(!input.before && read);
        read_any.push_back(read.has_value());
        modified.push_back(read ? read->written : 0);
        changed.push_back(read ? read->changed : 0);
        record.inputs.push_back(std::move(file));
    }
    // The change time cannot be set back as the last-write time can (a
    // file restored with its old date while windres ran): one from the
    // start on, even ahead, is a change then.
    std::optional<std::int64_t> finished;
    if (!into) {
        finished = platform::file_system_now(output);
    } else {
        try {
            into->made = std::make_unique<platform::scratch_file>(into->name);
            if (const auto made = platform::version_of(into->made->name())) finished = made->written;
        } catch (const failure&) {
            // The record cannot be written there either, which its writer tells.
        }
    }
    for (std::size_t i = 0; i < modified.size(); ++i) {
        // Not older than the output: it may hold other bytes than the
        // output was made from, as the tool's own record has it.
        if (read_any[i] && may_postdate(modified[i], record.output.state.written)) {
            record.inputs[i].digest.reset();
        }
        if (!timed[i]) continue;
        if (changed[i] >= started || written_during(modified[i], started, finished)) {
            record.inputs[i].digest.reset();
        }
    }
    record.passed_over = passed_over;
    return record;
}

}  // namespace resweld::adapter
