#include "6_place_output.h"

#include "adapter_files.h"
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

// Where a file cannot be put in place whole (its directory takes no new
// file): emptied, then written in one write, so that a reader finds no
// record, or the new one, or a part of it that does not parse as one.
void write_in_place(const std::string& name, const std::string& bytes) {
    platform::disk().open_in_place(name)->commit();
    const std::unique_ptr<platform::output_file> file = platform::disk().open_in_place(name);
    file->write(bytes);
    file->commit();
}

// The record put in place whole where its directory takes a new file, else
// written into the old one.
void write_record(const std::string& name, const std::string& text,
                  const platform::scratch_file* made) {
    try {
        platform::write_file_at_once(name, text, made);
    } catch (const failure&) {
        if (!platform::version_of(name)) throw;
        write_in_place(name, text);
    }
}

// The old record gone, or emptied where its directory lets no one remove
// it: a record that vouches for nothing.
void remove_record(const std::string& name) {
    try {
        platform::remove_file(name);
    } catch (const failure&) {
        if (!platform::version_of(name)) throw;
        platform::disk().open_in_place(name)->commit();
    }
}

}  // namespace

output_swap::output_swap(compile_job& job)
    : record_(job.record), target_(job.target), written_(job.target) {
    if (record_.empty()) return;
    // windres writes through a link, a dangling one too; the link stays.
    target_ = platform::link_destination(job.target);
    const std::string base = platform::file_part(target_);
    if (!base.empty() && base != "." && base != "..") {
        try {
            if (platform::version_of(target_)) platform::disk().writable_target(target_);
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
        remove_record(record_);
        return;
    }
    job.line.output = written_;
}

void output_swap::put_in_place(planned_record& planned) {
    // Compiles into one output at once put their pairs in place in turn.
    const platform::directory_lock lock(platform::directory_part(record_));
    if (!scratch_) {
        if (planned.text) write_record(record_, *planned.text, planned.file.get());
        return;
    }
    const platform::interrupt_hold hold;
    try {
        // Without a target the step is due, whatever record is there.
        platform::remove_file(target_);
    } catch (const failure&) {
        if (!platform::version_of(target_)) throw;
        // Another user's file in a sticky directory: written as windres
        // alone writes it, with no record meanwhile.
        remove_record(record_);
        write_in_place(target_, whole_file(written_));
        if (!planned.text) return;
        if (planned.whole) {
            const std::string output_name = planned.whole->output.name;
            planned.whole->output = platform::digested_as_recorded(target_);
            planned.whole->output.name = output_name;
            planned.text = format_compile_record(*planned.whole);
            if (!planned.text) return;
        }
        write_record(record_, *planned.text, nullptr);
        return;
    }
    // The old record goes before the new one is renamed in: ext4 writes a
    // file renamed over another out at once, which costs the compile a
    // tenth of a millisecond.
    remove_record(record_);
    if (planned.text) write_record(record_, *planned.text, planned.file.get());
    // The rename moves the output's change time, and the record keeps the
    // state the output had before it: written again after the rename, the
    // record would be in place in two steps. The next link reads the
    // output's bytes once, finds them the record's, and takes the new state.
    platform::rename_file(written_, target_);
}

}  // namespace resweld::adapter
