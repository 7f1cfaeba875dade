#include "scan_record.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

#include "compile_record.h"
#include "content_freshness.h"
#include "directory_listings.h"
#include "failure.h"
#include "platform.h"
#include "recorded_deps.h"
#include "resource_lookup.h"
#include "script_deps.h"
#include "xxh64.h"

namespace resweld {

namespace {

// As the scan reads a script: only its start is looked at, though the
// digest takes every byte.
constexpr std::size_t script_read_limit = 64 * 1024 * 1024;
constexpr std::size_t block_size = 64 * 1024;
// A record that would name more places or inputs than this is not
// written: a script of a million names is better left to the time rules
// than held in memory and on disk, and digested whole at the first link.
constexpr std::size_t passed_over_bytes_limit = 4 * 1024 * 1024;
constexpr std::size_t recorded_inputs_limit = 100000;
// Far more than the names of all the files any compile reads.
constexpr std::size_t record_read_limit = 64 * 1024 * 1024;

// The files as the scan sees them on disk, noting each place where a name
// found nothing and digesting what it reads as it reads it, so that the
// first link reads each file once.
class noting_files : public script_files {
public:
    explicit noting_files(run_context::scanned_script& scan) : scan_(scan) {}

    bool exists(const std::string& name) override { return identify(name).has_value(); }

    std::optional<std::string> identify(const std::string& name) override {
        std::optional<platform::file_identity> id;
        if (listings_.may_exist(name)) id = platform::identify_file(name);
        if (!id) {
            missed(name);
            return std::nullopt;
        }
        return std::to_string(id->volume) + ":" + std::to_string(id->index);
    }

    std::optional<std::string> read(const std::string& name) override {
        std::string text;
        if (!read_in_parts(name, [&](std::string_view part) { text += part; })) return std::nullopt;
        return text;
    }

    bool read_in_parts(const std::string& name,
                       const std::function<void(std::string_view)>& part) override {
        recorded_file read{name, std::nullopt, {}};
        try {
            std::unique_ptr<platform::input_file> file = platform::open_input(name);
            const platform::file_version opened = file->version();
            read.state = platform::recorded_state(opened);
            std::unique_ptr<char[]> block(new char[block_size]);
            xxh64 digest;
            std::size_t total = 0;
            for (;;) {
                const std::size_t n = file->read(block.get(), block_size);
                if (n == 0) break;
                digest.update(block.get(), n);
                if (total < script_read_limit) {
                    part(std::string_view(block.get(), std::min(n, script_read_limit - total)));
                }
                total += n;
            }
            if (total > script_read_limit) missed_some(quoted(name) + " is read only in part");
            // Bytes of one state only: the file held still while it was read.
            const std::optional<platform::file_version> after = platform::version_of(name);
            if (after && platform::recorded_state(*after) == read.state) read.digest = digest.value();
        } catch (const failure&) {
            return false;
        }
        scan_.read.push_back(std::move(read));
        return true;
    }

    std::optional<std::string> windows_spelling(const std::string& name, bool included,
                                                const std::string& naming_directory,
                                                const std::string& script_directory) override {
        const auto opens = [](const std::string& place) {
            const std::optional<platform::file_version> v = platform::version_of(place);
            return v && v->regular;
        };
        std::vector<std::string> dirs;
        for (const std::string* dir : {&naming_directory, &script_directory}) {
            if (std::find(dirs.begin(), dirs.end(), *dir) == dirs.end()) dirs.push_back(*dir);
        }
        if (surely_no_spelling(name, included ? dirs : std::vector<std::string>{"", script_directory})) {
            return std::nullopt;
        }
        // A header is looked for beside what includes it, then in the -I
        // directories (the script's own); a statement's file as named, then
        // in the script's directory.
        lookup_result found =
            included ? find_header(name, dirs, opens, platform::directory_names)
                     : find_resource_file(name, {script_directory}, opens, platform::directory_names);
        if (found.found.empty()) return std::nullopt;
        for (const std::string& place : found.passed_over) missed(place);
        try {
            for (recorded_listing& listing : absolute_listings(std::move(found.listings))) {
                scan_.listings.push_back(std::move(listing));
            }
        } catch (const failure&) {
            missed_some("the working directory is gone");
        }
        return found.found;
    }

    void missed_some(const std::string& why) override {
        if (scan_.missed.empty()) scan_.missed = why;
    }

private:
    // A name of one part, which no place it is looked for in holds in any
    // letter case, has no spelling on Windows either: the listings answer
    // that without a look-up, which a script of a million such names
    // would pay for each.
    bool surely_no_spelling(const std::string& name, const std::vector<std::string>& places) {
        if (name.find_first_of("/\\") != std::string::npos) return false;
        for (const std::string& place : places) {
            if (listings_.may_exist(place + name)) return false;
        }
        return true;
    }

    void missed(const std::string& name) {
        if (!scan_.complete) return;
        std::string place = absolute_or_empty(name);
        if (place.empty()) return;
        held_ += place.size();
        if (held_ > passed_over_bytes_limit) {
            scan_.complete = false;
            scan_.passed_over.clear();
            scan_.passed_over.shrink_to_fit();
            return;
        }
        scan_.passed_over.push_back(std::move(place));
    }

    run_context::scanned_script& scan_;
    directory_listings listings_;
    std::size_t held_ = 0;
};

std::optional<compile_record> read_record(const std::string& record, const std::string& output) {
    try {
        std::string text = platform::disk().read_prefix(record, record_read_limit + 1);
        if (text.size() > record_read_limit) return std::nullopt;
        std::optional<compile_record> content = parse_compile_record(text);
        if (content) content = rebased(std::move(*content), absolute_or_empty(output));
        return content;
    } catch (const failure&) {
        return std::nullopt;
    }
}

// The names a record of the scan's lists, by which the inputs were looked
// up: the source first, then what it brings in.
struct input_names {
    std::vector<std::string> names;
    // The scan they are of, if any: what it read is digested already.
    const run_context::scanned_script* scan = nullptr;
};

// The names of `step`'s inputs; the places the scan passed over, the
// directories it listed and whether it saw everything go into `record`.
// Empty when the scan is too incomplete or too large to record.
std::optional<input_names> names_of_inputs(const scanned_step& step, compile_record& record,
                                           run_context& context) {
    input_names out{{step.source}, nullptr};
    if (!step.source_is_script) return out;
    // A record of make rules alone (an older adapter, gcc) lists what the
    // compile read, which replaces the scan as it does for the time rules.
    const std::optional<std::vector<std::string>> listed =
        known_record_of(step.record, context).content
            ? std::nullopt
            : recorded_dependencies(step.record, dependency_stamp(step.output), step.source,
                                    step.output, context);
    if (listed) {
        for (const std::string& name : *listed) {
            if (dependency_stamp(name)) out.names.push_back(name);
        }
        return out;
    }
    out.scan = &scan_of(step.source, context);
    if (!out.scan->complete || out.scan->found.size() >= recorded_inputs_limit) return std::nullopt;
    out.names.insert(out.names.end(), out.scan->found.begin(), out.scan->found.end());
    record.passed_over = out.scan->passed_over;
    record.listings = out.scan->listings;
    record.scan_saw_everything = out.scan->missed.empty();
    return out;
}

// Each input once by absolute name into `record`, digested (or as the scan
// digested it), and unknown where its bytes vouch for nothing: changed
// since the digest, not older than the output, or written while the step
// ran. False when a name has no absolute name.
bool record_inputs(const scanned_step& step, const input_names& names,
                   std::optional<std::int64_t> started, compile_record& record) {
    std::unordered_map<std::string, const recorded_file*> read;
    if (names.scan) {
        for (const recorded_file& file : names.scan->read) read.emplace(file.name, &file);
    }
    std::vector<std::int64_t> written;
    std::set<std::string> taken;
    for (const std::string& name : names.names) {
        const auto was_read = read.find(name);
        recorded_file input = was_read != read.end() ? *was_read->second : platform::digested_as_recorded(name);
        std::string absolute = absolute_or_empty(name);
        if (absolute.empty()) return false;
        if (!taken.insert(absolute).second) continue;
        input.name = std::move(absolute);
        // What the output was made from, or vouched for, may be other
        // bytes than these.
        const std::optional<platform::file_version> now = platform::version_of(name);
        if (!now || platform::recorded_state(*now) != input.state) input.digest.reset();
        const bool made_here = name == step.source && step.source_made_by_the_step;
        written.push_back(made_here ? INT64_MIN : input.state.written);
        if (!made_here && may_postdate(input.state.written, record.output.state.written)) {
            input.digest.reset();
        }
        record.inputs.push_back(std::move(input));
    }
    if (started) {
        const std::optional<std::int64_t> finished = platform::file_system_now(step.output);
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (written_during(written[i], *started, finished)) record.inputs[i].digest.reset();
        }
    }
    return true;
}

// What the run knows of the record just written to `name` from now on,
// as if read.
void remember_written(const std::string& name, compile_record record, run_context& context) {
    run_context::known_record& known = context.dependency_records[name];
    known.readable = true;
    known.stamp = dependency_stamp(name).value_or(0);
    known.listed.clear();
    for (const recorded_file& input : record.inputs) known.listed.push_back(input.name);
    known.content = std::move(record);
}

}  // namespace

const run_context::scanned_script& scan_of(const std::string& script, run_context& context) {
    auto known = context.scans.find(script);
    if (known == context.scans.end()) {
        run_context::scanned_script scan;
        noting_files files(scan);
        scan.found = script_dependencies(script, files);
        // Each place once, whatever names led to it.
        std::vector<std::string>& places = scan.passed_over;
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        known = context.scans.emplace(script, std::move(scan)).first;
    }
    return known->second;
}

bool record_describes(const std::string& record, const std::string& output,
                      bool compiles_only) {
    const std::optional<compile_record> content = read_record(record, output);
    if (!content || (compiles_only && content->origin != record_origin::COMPILE)) return false;
    return describes_output(*content, output);
}

void write_scan_record(const scanned_step& step, std::optional<std::int64_t> started,
                       run_context& context) {
    const std::string source = absolute_or_empty(step.source);
    const std::string output_name = absolute_or_empty(step.output);
    if (source.empty() || output_name.empty()) return;
    compile_record record;
    record.target = step.output;
    record.script = source;
    record.origin = record_origin::SCAN;
    // Only a scan lists what a compile reads; a compiled resource is all
    // that res2coff reads.
    record.scan_saw_everything = !step.source_is_script;
    record.output = platform::digested_as_recorded(step.output);
    record.output.name = output_name;

    const std::optional<input_names> names = names_of_inputs(step, record, context);
    if (!names || !record_inputs(step, *names, started, record)) return;
    if (!platform::write_compile_record(step.record, record)) return;
    remember_written(step.record, std::move(record), context);
}

}  // namespace resweld
