#include "content_freshness.h"

#include "compile_record.h"
#include "failure.h"
#include "platform.h"
#include "recorded_deps.h"

namespace resweld {

namespace {

enum class comparison { SAME_STATE, SAME_BYTES_NEW_STATE, DIFFERENT };

// The file as it is now against the record's entry, read only when its
// state moved; a new state is taken into the entry when the bytes are
// the same and the file held still while they were read. An entry of
// unknown bytes is the same only in the state it was recorded in.
comparison compare(recorded_file& entry) {
    const std::optional<platform::file_version> now = platform::version_of(entry.name);
    if (!now || !now->regular) return comparison::DIFFERENT;
    if (platform::recorded_state(*now) == entry.state) return comparison::SAME_STATE;
    if (!entry.digest) return comparison::DIFFERENT;
    platform::file_digest read;
    try {
        read = platform::digest_file(entry.name);
    } catch (const failure&) {
        return comparison::DIFFERENT;
    }
    // A file that moved while it was read may hold other bytes by now.
    if (read.digest != *entry.digest || !read.steady) return comparison::DIFFERENT;
    entry.state = platform::recorded_state(read.version);
    return comparison::SAME_BYTES_NEW_STATE;
}

bool holds_a_file(const std::string& place) {
    const std::optional<platform::file_version> now = platform::version_of(place);
    return now && now->regular;
}

// Whether the directory holds other names in any letter case than it did:
// a look-up in any case may now find another file there, or none.
bool listed_otherwise(const recorded_listing& listing) {
    const std::optional<std::vector<std::string>> names =
        platform::directory_names(listing.directory);
    return names_in_any_case(names ? *names : std::vector<std::string>{}, listing.part) !=
           listing.names;
}

std::optional<bool> decide(const std::string& record, const std::string& script,
                           const std::string& output, bool whole_rc_step,
                           run_context& context) {
    run_context::known_record& known = known_record_of(record, context);
    if (!known.content) return std::nullopt;
    // A copy, so that what the run knows changes only with the file.
    compile_record content = *known.content;
    if (content.output.name != absolute_or_empty(output)) return std::nullopt;
    const comparison made = compare(content.output);
    if (made == comparison::DIFFERENT) return std::nullopt;
    // The target is what another compile made: res2coff's object for a
    // step of rcl, or the other way round. The tool's record of the whole
    // step by rc and res2coff, which names the script too, is one of them.
    if (content.script != absolute_or_empty(script) ||
        (content.origin == record_origin::SCAN_RC) != whole_rc_step) {
        if (whole_rc_step) return std::nullopt;
        return true;
    }
    bool refreshed = made == comparison::SAME_BYTES_NEW_STATE;
    for (const std::string& place : content.passed_over) {
        if (holds_a_file(place)) return true;
    }
    for (const recorded_listing& listing : content.listings) {
        if (listed_otherwise(listing)) return true;
    }
    for (recorded_file& input : content.inputs) {
        if (!input.digest) return true;
        const comparison read = compare(input);
        if (read == comparison::DIFFERENT) return true;
        refreshed = refreshed || read == comparison::SAME_BYTES_NEW_STATE;
    }
    if (refreshed) {
        // Only saves the next run some reading; a record that cannot be
        // written (a read-only tree) costs nothing else.
        if (platform::write_compile_record(record, content)) known.content = std::move(content);
    }
    return false;
}

}  // namespace

bool describes_output(const compile_record& content, const std::string& output) {
    if (content.output.name != absolute_or_empty(output)) return false;
    recorded_file entry = content.output;
    return compare(entry) != comparison::DIFFERENT;
}

std::optional<bool> due_by_content(const std::string& record, const std::string& script,
                                   const std::string& output, run_context& context) {
    return decide(record, script, output, false, context);
}

std::optional<bool> due_by_own_record(const std::string& record, const std::string& script,
                                      const std::string& output, run_context& context) {
    return decide(record, script, output, true, context);
}

}  // namespace resweld
