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
            const decision d = decide(source, target);
            explain(target, d);
            if (d.by == row::NO_SOURCE) continue;
            if (d.due) step(source, target);
            settle(source, target);
            if (d.by != row::SETTLED) vouch(source, target, d);
        }
    }

private:
    struct entry {
        bool exists = false;
        std::int64_t stamp = 0;
    };

    // The rows of the decision table (doc/freshness.md).
    enum class row { NO_SOURCE, MISSING, SETTLED, RECORD, TIME };

    struct decision {
        bool due = false;
        row by = row::TIME;
        std::string why;
    };

    // What the records beside the target, and beside what it was made
    // from, say: nothing, due, or fresh from `origin` as it is now.
    struct record_trail {
        enum { NONE, DUE, FRESH } says = NONE;
        bool exact = true;
        std::string why;
        std::size_t inputs = 0;
        resource_kind origin = resource_kind::RC;
        // Made from the compiled resource, which its record says was made
        // from the script as it is now.
        bool through_res = false;
        // Made from the compiled resource, whose record says it is due.
        std::string res_due;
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

    // The first row that holds decides. A record may always make a step
    // due; only an exact one may call fresh what the time rules call due.
    decision decide(resource_kind source, resource_kind target) {
        if (!at(source).exists) return {false, row::NO_SOURCE, shown_name(file(source)) + " is not there"};
        if (!at(target).exists) return {true, row::MISSING, "it is missing"};
        if (settled_from(source, target)) {
            return {false, row::SETTLED, "brought up to date earlier in this link"};
        }
        const record_trail c = by_records(source, target);
        if (c.says == record_trail::DUE) return {true, row::RECORD, c.why};
        if (c.says == record_trail::FRESH && c.exact) {
            return {false, row::RECORD, "the record describes it; " + count(c.inputs, "input") + " unchanged"};
        }
        const std::optional<std::string> newer = due_by_time(source, target);
        if (c.says == record_trail::FRESH) {
            if (newer) return {true, row::RECORD, *newer + " (the scan's record may miss an input)"};
            return {false, row::RECORD,
                    "not newer by the time rules, and the scan's record finds " +
                        count(c.inputs, "input") + " unchanged"};
        }
        if (newer) return {true, row::TIME, *newer};
        return {false, row::TIME,
                "no record describes it, and " + shown_name(file(source)) +
                    (source == resource_kind::RC ? " and what it brings in are" : " is") +
                    " not newer"};
    }

    static std::string count(std::size_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    }

    void explain(resource_kind target, const decision& d) const {
        if (!context_.explain) return;
        const char* verdict = d.by == row::NO_SOURCE ? "no step: " : d.due ? "due: " : "fresh: ";
        platform::write_stderr(file(target) + ": " + verdict + d.why + "\n");
    }

    // Whether the target was made or found up to date earlier in this link
    // from the step's source, or from what the source stands for: each
    // step runs at most once per link, and a record written in between
    // (an input unknown) changes nothing before the next link.
    bool settled_from(resource_kind source, resource_kind target) const {
        const auto t = context_.settled.find(file(target));
        if (t == context_.settled.end()) return false;
        if (t->second == file(source)) return true;
        const auto s = context_.settled.find(file(source));
        return s != context_.settled.end() && s->second == t->second;
    }

    // From now on in this link the target stands for the source, or for
    // what the source itself stands for.
    void settle(resource_kind source, resource_kind target) {
        const auto s = context_.settled.find(file(source));
        context_.settled[file(target)] = s != context_.settled.end() ? s->second : file(source);
    }

    // Which of the unit's files `script` (absolute) is.
    std::optional<resource_kind> kind_of(const std::string& script) const {
        for (resource_kind kind : {resource_kind::RC, resource_kind::RES}) {
            if (script == absolute_or_empty(file(kind))) return kind;
        }
        return std::nullopt;
    }

    // Whatever the programs of the chain, the records say from which of the
    // unit's files each output was made: a step is fresh by them when the
    // target was made from its source as it is now, or the target and the
    // source both from the script as it is now.
    record_trail by_records(resource_kind source, resource_kind target) {
        record_trail c = walk(target);
        if (c.says != record_trail::FRESH || c.origin == source) return c;
        if (source == resource_kind::RES && c.through_res) return c;
        if (source == resource_kind::RC) {
            // Made from a compiled resource that its script does not vouch for.
            if (c.res_due.empty()) return {};
            c.says = record_trail::DUE;
            c.why = c.res_due;
            return c;
        }
        // The object made from the script at once, the step from the
        // compiled resource: fresh when a compile's record says the
        // compiled resource was made from the script as it is now too. The
        // tool's own may vouch by the time rules alone, which say nothing
        // of what the object holds: then they decide.
        const record_verdict res = verdict_of(resource_kind::RES);
        if (res.describes && !res.due && !res.scanned && kind_of(res.script) == resource_kind::RC) {
            c.exact = c.exact && res.exact;
            c.inputs += res.inputs;
            return c;
        }
        return {};
    }

    record_verdict verdict_of(resource_kind output) {
        return judge_record(record_name(file(output)), file(output), context_);
    }

    record_trail walk(resource_kind output) {
        record_trail c;
        const record_verdict v = verdict_of(output);
        if (!v.describes) return c;
        c.exact = v.exact;
        c.inputs = v.inputs;
        if (v.due) {
            c.says = record_trail::DUE;
            c.why = v.why;
            return c;
        }
        const std::optional<resource_kind> from = kind_of(v.script);
        if (!from || *from == output) {
            c.says = record_trail::DUE;
            c.why = "its record says it was made from " + shown_name(v.script);
            return c;
        }
        c.says = record_trail::FRESH;
        c.origin = *from;
        if (*from == resource_kind::RES) {
            const record_verdict res = verdict_of(resource_kind::RES);
            if (res.describes && res.due) c.res_due = res.why;
            if (res.describes && !res.due && kind_of(res.script) == resource_kind::RC) {
                c.exact = c.exact && res.exact;
                c.inputs += res.inputs;
                c.origin = resource_kind::RC;
                c.through_res = true;
            }
        }
        return c;
    }

    // The time rules: the source newer than the target, or for a step from
    // the script a file it brings in newer, or gone; what names the file.
    std::optional<std::string> due_by_time(resource_kind source, resource_kind target) {
        if (stamp_is_newer(at(source).stamp, at(target).stamp)) return shown_name(file(source)) + " is newer";
        if (source != resource_kind::RC) return std::nullopt;
        return brings_in_newer(target);
    }

    // Whether a file the script brings in is newer than the target: those
    // the last compile recorded, else those the scan finds. The lists are
    // the run's; the stamps are taken afresh, like the others.
    std::optional<std::string> brings_in_newer(resource_kind target) {
        const std::int64_t target_stamp = at(target).stamp;
        if (const std::optional<std::vector<std::string>> recorded = record(target)) {
            for (const std::string& name : *recorded) {
                // Something the last compile read is gone.
                std::optional<std::int64_t> stamp = dependency_stamp(name);
                if (!stamp) return shown_name(name) + " is gone";
                if (stamp_is_newer(*stamp, target_stamp)) return shown_name(name) + " is newer";
            }
            return std::nullopt;
        }
        for (const std::string& name : scan_of(file(resource_kind::RC), context_).found) {
            std::optional<std::int64_t> stamp = dependency_stamp(name);
            if (stamp && stamp_is_newer(*stamp, target_stamp)) return shown_name(name) + " is newer";
        }
        return std::nullopt;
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

    // The step run: its start, on the file system's clock (an input
    // written from then on may not be what it compiled), for the records
    // written after it.
    void step(resource_kind source, resource_kind target) {
        started_ = platform::file_system_now(file(target));
        for (const tool_line& line : step_lines(context_.compiler, source, target)) {
            run_step(line.program, tool_arguments(line, base_), file(line.output), context_);
            // The compiled resource's stamp is taken again after a program
            // wrote it; the object's never is.
            if (line.output == resource_kind::RES) find_timestamp(resource_kind::RES);
            // What the run read of its record is older than the step.
            context_.dependency_records.erase(record_name(file(line.output)));
        }
    }

    // Where no record describes what was made or is linked, the tool's own
    // from the scan, so that from the next link on the records decide: after
    // each program of a step whose chain writes none (Microsoft's rc, a
    // user's own rcl), and after the time rules let a target through.
    void vouch(resource_kind source, resource_kind target, const decision& d) {
        if (!d.due) {
            // A record decided, or the target is not there to vouch for.
            if (d.by != row::TIME || !present(source) || !present(target)) return;
            // One that describes it from another file stands.
            if (record_describes(record_name(file(target)), file(target))) return;
            write_record(source, target, false, false);
            return;
        }
        // Without the step's start there is no telling what it read.
        if (!started_) return;
        for (const tool_line& line : step_lines(context_.compiler, source, target)) {
            if (!present(line.input) || !present(line.output)) continue;
            if (record_describes(record_name(file(line.output)), file(line.output), true)) continue;
            write_record(line.input, line.output, true,
                         line.input == resource_kind::RES && source == resource_kind::RC);
        }
    }

    void write_record(resource_kind source, resource_kind target, bool made, bool source_made_here) {
        write_scan_record({record_name(file(target)), file(source), source == resource_kind::RC,
                           file(target), source_made_here},
                          made ? started_ : std::nullopt, context_);
    }

    bool present(resource_kind kind) const { return dependency_stamp(file(kind)).has_value(); }

    const std::string& base_;
    resource_kind referenced_;
    run_context& context_;
    entry files_[3];
    // When the step last run started.
    std::optional<std::int64_t> started_;
};

}  // namespace

bool stamp_is_newer(std::int64_t source, std::int64_t target) {
    return calendar_key(source) > calendar_key(target);
}

void update(const std::string& base, resource_kind referenced, run_context& context) {
    freshness(base, referenced, context).update();
}

}  // namespace resweld
