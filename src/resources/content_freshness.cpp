#include "content_freshness.h"

#include "compile_record.h"
#include "failure.h"
#include "platform.h"
#include "recorded_deps.h"
#include "script_deps.h"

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

}  // namespace

std::string shown_name(const std::string& name) {
    const std::string here = absolute_or_empty(".");
    if (here.size() > 1 && name.size() > here.size() + 1 &&
        name.compare(0, here.size(), here) == 0 &&
        (name[here.size()] == '/' || name[here.size()] == '\\')) {
        return name.substr(here.size() + 1);
    }
    return name;
}

record_verdict judge_record(const std::string& record, const std::string& output,
                            run_context& context) {
    record_verdict verdict;
    run_context::known_record& known = known_record_of(record, context);
    if (!known.content) return verdict;
    // A copy, so that what the run knows changes only with the file.
    compile_record content = *known.content;
    if (content.output.name != absolute_or_empty(output)) return verdict;
    const comparison made = compare(content.output);
    if (made == comparison::DIFFERENT) return verdict;
    verdict.describes = true;
    verdict.exact = content.exact();
    verdict.scanned = content.origin != record_origin::COMPILE;
    verdict.script = content.script;
    verdict.inputs = content.inputs.size();
    auto due = [&](std::string why) {
        verdict.due = true;
        verdict.why = std::move(why);
        return verdict;
    };
    // A record of another tree is written back with this one's names, for
    // make and gprbuild too.
    bool refreshed = made == comparison::SAME_BYTES_NEW_STATE || known.rebased;
    for (const std::string& place : content.passed_over) {
        if (holds_a_file(place)) return due(shown_name(place) + " appeared where the look-up passed over");
    }
    for (const recorded_listing& listing : content.listings) {
        if (listed_otherwise(listing)) {
            return due(shown_name(listing.directory) + " holds other names like " + listing.part);
        }
    }
    for (recorded_file& input : content.inputs) {
        if (!input.digest) return due(shown_name(input.name) + " may have changed (its bytes are unknown)");
        const comparison read = compare(input);
        if (read == comparison::DIFFERENT) {
            return due(dependency_stamp(input.name) ? shown_name(input.name) + " changed (its bytes)"
                                                    : shown_name(input.name) + " is gone");
        }
        refreshed = refreshed || read == comparison::SAME_BYTES_NEW_STATE;
    }
    if (refreshed) {
        // Only saves the next run some reading; a record that cannot be
        // written (a read-only tree) costs nothing else.
        if (platform::write_compile_record(record, content)) {
            known.content = std::move(content);
            known.rebased = false;
        }
    }
    return verdict;
}

bool describes_output(const compile_record& content, const std::string& output) {
    if (content.output.name != absolute_or_empty(output)) return false;
    recorded_file entry = content.output;
    return compare(entry) != comparison::DIFFERENT;
}

}  // namespace resweld
