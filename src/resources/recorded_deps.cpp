#include "recorded_deps.h"

#include <memory>

#include "compile_record.h"
#include "dependency_record.h"
#include "failure.h"
#include "platform.h"
#include "read_up_to.h"

namespace resweld {

namespace {

// Far more than the names of all the files any compile reads.
constexpr std::size_t record_read_limit = 64 * 1024 * 1024;

run_context::known_record read_record(const std::string& name) {
    run_context::known_record known;
    std::string text;
    try {
        // One open for the stamp and the text.
        std::unique_ptr<platform::input_file> record = platform::open_input(name);
        known.stamp = record->stamp();
        text = platform::read_up_to(record_read_limit + 1, [&](char* buffer, std::size_t count) {
            return record->read(buffer, count);
        });
    } catch (const failure&) {
        return known;
    }
    if (text.size() > record_read_limit) return known;
    known.content = parse_compile_record(text);
    if (known.content) {
        // A record of another tree (a copy, a move) read for this one.
        const std::string output = name.size() > 2 ? name.substr(0, name.size() - 2) : name;
        compile_record here = rebased(*known.content, absolute_or_empty(output));
        known.rebased = !(here == *known.content);
        known.content = std::move(here);
        for (const recorded_file& input : known.content->inputs) known.listed.push_back(input.name);
        known.readable = true;
        return known;
    }
    std::optional<std::vector<dependency_rule>> rules = parse_dependency_rules(text);
    if (!rules || rules->empty()) return known;
    for (dependency_rule& rule : *rules) {
        for (std::string& prerequisite : rule.prerequisites) {
            known.listed.push_back(std::move(prerequisite));
        }
    }
    known.readable = true;
    return known;
}

}  // namespace

std::string absolute_or_empty(const std::string& name) {
    try {
        return platform::absolute_path(name);
    } catch (const failure&) {
        return {};
    }
}

run_context::known_record& known_record_of(const std::string& record, run_context& context) {
    auto known = context.dependency_records.find(record);
    if (known == context.dependency_records.end()) {
        known = context.dependency_records.emplace(record, read_record(record)).first;
    }
    return known->second;
}

std::optional<std::vector<std::string>> recorded_dependencies(
    const std::string& record, std::optional<std::int64_t> output_stamp, const std::string& script,
    const std::string& output, run_context& context) {
    if (!output_stamp) return std::nullopt;
    const run_context::known_record& known = known_record_of(record, context);
    if (!known.readable || known.stamp < *output_stamp) return std::nullopt;
    // The script's own stamp is taken anyway; each reference to it would
    // take it again.
    const std::string script_name = absolute_or_empty(script);
    if (known.content && (known.content->script != script_name ||
                          known.content->output.name != absolute_or_empty(output))) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const std::string& name : known.listed) {
        if (name != script_name) names.push_back(name);
    }
    return names;
}

}  // namespace resweld
