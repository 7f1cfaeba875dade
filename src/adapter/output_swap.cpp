#include "output_swap.h"

#include "compile_record.h"
#include "failure.h"

namespace resweld::adapter {

namespace {

// The extension windres reads the output's format from: the file name's
// last dot on, if any.
std::string extension_of(const std::string& base) {
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot);
}

}  // namespace

output_swap::output_swap(compile_job& job)
    : record_(job.record), target_(job.target), written_(job.target) {
    if (record_.empty()) return;
    const std::string base = job.target.substr(platform::directory_part(job.target).size());
    if (!base.empty() && base != "." && base != "..") {
        try {
            // windres writes through a link; the link stays.
            if (platform::version_of(job.target)) {
                target_ = platform::disk().writable_target(job.target);
            }
            scratch_ = std::make_unique<platform::scratch_file>(target_, extension_of(base));
            written_ = scratch_->name();
            if (const auto made = platform::version_of(written_)) started_ = made->written;
            // windres makes it anew: ext4 writes out at once a file that is
            // cut to length 0 and written again.
            scratch_->vacate();
        } catch (const failure&) {
            scratch_.reset();
            started_.reset();
            target_ = job.target;
            written_ = job.target;
        }
    }
    if (!scratch_) {
        platform::remove_file(record_);
        return;
    }
    job.windres_args[job.output_at] = job.output_prefix + written_;
}

void output_swap::put_in_place(planned_record& planned) {
    if (!scratch_) {
        if (planned.text) platform::write_file_at_once(record_, *planned.text, planned.file.get());
        return;
    }
    {
        const platform::interrupt_hold hold;
        // Without a target the step is due, whatever record is there.
        platform::remove_file(target_);
        // The old record goes before the new one is renamed in: ext4 writes
        // a file renamed over another out at once, which costs the compile
        // a tenth of a millisecond.
        platform::remove_file(record_);
        if (planned.text) platform::write_file_at_once(record_, *planned.text, planned.file.get());
        platform::rename_file(written_, target_);
    }
    if (!planned.whole || !planned.text || !planned.whole->output.digest) return;
    file_state& recorded = planned.whole->output.state;
    const std::optional<platform::file_version> now = platform::version_of(target_);
    if (!now) return;
    const file_state state = platform::recorded_state(*now);
    // A rename moves the change time alone; anything more is a write since.
    if (state.size != recorded.size || state.written != recorded.written ||
        state.volume != recorded.volume || state.index != recorded.index ||
        state.changed == recorded.changed) {
        return;
    }
    recorded.changed = state.changed;
    // Where it cannot be, the record still describes the output by its bytes.
    platform::rewrite_compile_record(record_, *planned.text, *planned.whole);
}

int finish_compile(const std::string& name, const compile_job& job, output_swap& swap,
                   const std::string& channel, std::int64_t started,
                   const std::optional<platform::file_version>& input_before) {
    planned_record planned;
    try {
        if (!job.record.empty()) {
            planned = plan_record(job, channel, started, input_before, swap.written());
        }
    } catch (const failure& f) {
        platform::write_stderr(name + ": cannot record what " + job.input + " brings in: " +
                               f.message() + "\n");
        return 1;
    }
    if (!planned.not_recorded.empty()) {
        platform::write_stderr(name + ": no dependency record for " + job.input + ": " +
                               planned.not_recorded + "\n");
    }
    try {
        swap.put_in_place(planned);
    } catch (const failure& f) {
        platform::write_stderr(name + (swap.swaps() ? ": cannot put " + job.target + " in place: "
                                                    : ": cannot record what " + job.input +
                                                          " brings in: ") +
                               f.message() + "\n");
        return 1;
    }
    return 0;
}

}  // namespace resweld::adapter
