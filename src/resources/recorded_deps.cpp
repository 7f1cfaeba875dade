#include "recorded_deps.h"

#include <memory>

#include "dependency_record.h"
#include "failure.h"
#include "platform.h"
#include "read_up_to.h"

namespace resweld {

namespace {

// Far more than the names of all the files any compile reads.
constexpr std::size_t record_read_limit = 64 * 1024 * 1024;

std::optional<std::vector<std::string>> read_record(const std::string& name,
                                                    std::optional<std::int64_t> output_stamp,
                                                    const std::string& script) {
    if (!output_stamp) return std::nullopt;
    std::string text;
    try {
        // One open for the stamp and the text.
        std::unique_ptr<platform::input_file> record = platform::open_input(name);
        if (record->stamp() < *output_stamp) return std::nullopt;
        text = platform::read_up_to(record_read_limit + 1, [&](char* buffer, std::size_t count) {
            return record->read(buffer, count);
        });
    } catch (const failure&) {
        return std::nullopt;
    }
    if (text.size() > record_read_limit) return std::nullopt;
    std::optional<std::vector<dependency_rule>> rules = parse_dependency_rules(text);
    if (!rules || rules->empty()) return std::nullopt;
    // The script's own stamp is taken anyway; each reference to it would
    // take it again.
    std::string script_name;
    try {
        script_name = platform::absolute_path(script);
    } catch (const failure&) {
    }
    std::vector<std::string> names;
    for (dependency_rule& rule : *rules) {
        for (std::string& prerequisite : rule.prerequisites) {
            if (prerequisite != script_name) names.push_back(std::move(prerequisite));
        }
    }
    return names;
}

}  // namespace

const std::optional<std::vector<std::string>>& recorded_dependencies(
    const std::string& record, std::optional<std::int64_t> output_stamp, const std::string& script,
    run_context& context) {
    auto known = context.dependency_records.find(record);
    if (known == context.dependency_records.end()) {
        known = context.dependency_records.emplace(record, read_record(record, output_stamp, script))
                    .first;
    }
    return known->second;
}

}  // namespace resweld
