#include "update.h"

#include <cstdint>
#include <tuple>

#include "content_freshness.h"
#include "failure.h"
#include "recorded_deps.h"
#include "runner.h"
#include "platform.h"
#include "scan_record.h"
#include "script_deps.h"
#include "tool_steps.h"

namespace resweld {

namespace {

// The stamp as year, month, day, hour, minute, second; the fallback is
// 1900-01-00 00:00:00, before anything a platform can split.
std::tuple<std::int64_t, int, int, int, int, int> calendar_key(std::int64_t stamp) {
    if (stamp % 2 != 0 && stamp < INT64_MAX) ++stamp;
    std::optional<platform::calendar_time> t = platform::split_utc(stamp);
    if (!t) return {1900, 1, 0, 0, 0, 0};
    return {t->year, t->month, t->day, t->hour, t->minute, t->second};
}

class freshness {
public:
    freshness(const std::string& base, resource_kind referenced, run_context& context)
        : base_(base), referenced_(referenced), context_(context) {}

    void update() {
        find_timestamp(resource_kind::RC);
        find_timestamp(resource_kind::RES);
        find_timestamp(resource_kind::RBJ);
        if (!at(resource_kind::RC).exists && !at(resource_kind::RBJ).exists &&
            (referenced_ != resource_kind::RES || !at(resource_kind::RES).exists)) {
            say_nothing_to_link();
        }
        // A later step is tested on the state an earlier one left.
        for (const auto& [source, target] : reference_steps(referenced_)) {
            if (needs_updating(source, target)) step(source, target);
        }
        vouch();
    }

private:
    struct entry {
        bool exists = false;
        std::int64_t stamp = 0;
    };

    entry& at(resource_kind kind) { return files_[static_cast<int>(kind)]; }

    std::string file(resource_kind kind) const { return resource_file(base_, kind); }

    // A prebuilt object may stand alone, but without it and without what it
    // is made from the linker will only say it cannot find the object.
    void say_nothing_to_link() const {
        const std::string res =
            referenced_ == resource_kind::RES ? ", the compiled resource " + quoted(file(resource_kind::RES)) : "";
        platform::write_stderr("resweld: neither the script " + quoted(file(resource_kind::RC)) + res +
                               " nor the object " + quoted(file(resource_kind::RBJ)) +
                               " is there: nothing makes the object the link needs\n");
    }

    // A file that is not there keeps whatever was known of it before.
    void find_timestamp(resource_kind kind) {
        if (std::optional<std::int64_t> stamp = platform::file_stamp(file(kind))) {
            at(kind).stamp = *stamp;
            at(kind).exists = true;
        }
    }

    bool needs_updating(resource_kind source, resource_kind target) {
        if (!at(source).exists) return false;
        if (!at(target).exists) return true;
        if (std::optional<bool> due = due_by_content(source, target)) {
            decided_[static_cast<int>(target)] = true;
            return *due;
        }
        if (stamp_is_newer(at(source).stamp, at(target).stamp)) return true;
        return source == resource_kind::RC && brings_in_newer(target);
    }

    // The step decided by the records of the compiles that make it, when
    // they describe it: looked at from the last program back, a record that
    // says due decides, one that does not describe its compile leaves it
    // to the stamps, and all fresh is fresh.
    std::optional<bool> due_by_content(resource_kind source, resource_kind target) {
        const std::vector<tool_line>& lines = step_lines(context_.compiler, source, target);
        if (lines.size() > 1) {
            // The tool's own record of the whole step (rc, then res2coff).
            if (std::optional<bool> whole =
                    due_by_own_record(record_name(file(target)), file(source), file(target),
                                      context_)) {
                return *whole;
            }
        }
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const std::optional<bool> due =
                resweld::due_by_content(record_name(file(line->output)), file(line->input),
                                        file(line->output), context_);
            if (!due || *due) return due;
        }
        return lines.empty() ? std::nullopt : std::optional<bool>(false);
    }

    // Whether a file the script brings in is newer than the target: those
    // the last compile recorded, else those the scan finds. The lists are
    // the run's; the stamps are taken afresh, like the others.
    bool brings_in_newer(resource_kind target) {
        const std::int64_t target_stamp = at(target).stamp;
        if (const std::optional<std::vector<std::string>> recorded = record(target)) {
            for (const std::string& name : *recorded) {
                // Something the last compile read is gone.
                std::optional<std::int64_t> stamp = dependency_stamp(name);
                if (!stamp || stamp_is_newer(*stamp, target_stamp)) return true;
            }
            return false;
        }
        for (const std::string& name : scan_of(file(resource_kind::RC), context_).found) {
            std::optional<std::int64_t> stamp = dependency_stamp(name);
            if (stamp && stamp_is_newer(*stamp, target_stamp)) return true;
        }
        return false;
    }

    // The record of the compile that read the script for the step to
    // `target`, beside that compile's output: U.rbj.d after rcl -i U.rc -o
    // U.rbj, U.res.d after rc, also when res2coff follows it.
    std::optional<std::vector<std::string>> record(resource_kind target) {
        const std::vector<tool_line>& lines =
            step_lines(context_.compiler, resource_kind::RC, target);
        const resource_kind output = lines.empty() ? target : lines.front().output;
        std::optional<std::int64_t> output_stamp;
        if (at(output).exists) output_stamp = at(output).stamp;
        return recorded_dependencies(record_name(file(output)), output_stamp,
                                     file(resource_kind::RC), file(output), context_);
    }

    // The step run, and noted for the record written after it: its start,
    // on the file system's clock (an input written from then on may not be
    // what it compiled), and which files it made.
    void step(resource_kind source, resource_kind target) {
        started_[static_cast<int>(target)] = platform::file_system_now(file(target));
        ran_[static_cast<int>(target)] = true;
        if (source == resource_kind::RC) ran_[static_cast<int>(resource_kind::RES)] = true;
        do_update(source, target);
    }

    // The compiled resource's stamp is taken again after a program wrote
    // it; the object's never is.
    void do_update(resource_kind source, resource_kind target) {
        for (const tool_line& line : step_lines(context_.compiler, source, target)) {
            run_step(line.program, tool_arguments(line, base_), file(line.output), context_);
            if (line.output == resource_kind::RES) find_timestamp(resource_kind::RES);
        }
    }

    // Where no record describes what was made or is linked (a chain that
    // writes none, a prebuilt object the time rules let through), the
    // tool's own, so that from the next link on content decides.
    void vouch() {
        if (referenced_ == resource_kind::RES) {
            vouch_for(resource_kind::RC, resource_kind::RES, ran(resource_kind::RES));
            vouch_for(resource_kind::RES, resource_kind::RBJ, ran(resource_kind::RBJ));
            return;
        }
        if (step_lines(context_.compiler, resource_kind::RC, resource_kind::RBJ).size() == 1) {
            vouch_for(resource_kind::RC, resource_kind::RBJ, ran(resource_kind::RBJ));
            return;
        }
        // rc then res2coff: their two records where both can describe
        // what is there, else one of the whole step.
        const bool made = ran(resource_kind::RBJ);
        if (decided_[static_cast<int>(resource_kind::RBJ)] && !made) return;
        if (!present(resource_kind::RC) || !present(resource_kind::RBJ)) return;
        if (present(resource_kind::RES) &&
            (made || record_describes(record_name(file(resource_kind::RBJ)),
                                      file(resource_kind::RBJ)))) {
            vouch_for(resource_kind::RC, resource_kind::RES, made);
            vouch_for(resource_kind::RES, resource_kind::RBJ, made);
            return;
        }
        write_record(resource_kind::RC, resource_kind::RBJ, made, true);
    }

    void vouch_for(resource_kind source, resource_kind target, bool made) {
        if (decided_[static_cast<int>(target)] && !made) return;
        if (!present(source) || !present(target)) return;
        const std::string record = record_name(file(target));
        // What the run read of it is older than the step.
        if (made) context_.dependency_records.erase(record);
        if (record_describes(record, file(target), made)) return;
        write_record(source, target, made);
    }

    void write_record(resource_kind source, resource_kind target, bool made,
                      bool whole_rc_step = false) {
        // The step by rc and res2coff started with rc, which made the
        // compiled resource res2coff read.
        std::optional<std::int64_t> started = started_[static_cast<int>(target)];
        if (!started) started = started_[static_cast<int>(resource_kind::RBJ)];
        // Without the step's start there is no telling what it read.
        if (made && !started) return;
        write_scan_record({record_name(file(target)), file(source), source == resource_kind::RC,
                           file(target), whole_rc_step,
                           source == resource_kind::RES && ran(resource_kind::RES)},
                          made ? started : std::nullopt, context_);
    }

    bool ran(resource_kind kind) const { return ran_[static_cast<int>(kind)]; }

    bool present(resource_kind kind) const { return dependency_stamp(file(kind)).has_value(); }

    const std::string& base_;
    resource_kind referenced_;
    run_context& context_;
    entry files_[3];
    // By target: whether a record decided the step, whether it ran.
    bool decided_[3] = {false, false, false};
    bool ran_[3] = {false, false, false};
    // By output: when the program that wrote it started.
    std::optional<std::int64_t> started_[3];
};

}  // namespace

bool stamp_is_newer(std::int64_t source, std::int64_t target) {
    return calendar_key(source) > calendar_key(target);
}

void update(const std::string& base, resource_kind referenced, run_context& context) {
    freshness(base, referenced, context).update();
}

}  // namespace resweld
