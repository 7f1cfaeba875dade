/*
 * Finds a dependency-file request among the --preprocessor-arg values of a planned job, cuts its
 * arguments out of job.line.user and can put them back. take_depfile_request() reads everything
 * from a copy of the user's arguments and changes the job only once the request is known to be
 * complete. Each removed argument is kept with its index in the uncut line, which give_back()
 * works from. The indexes hold only while user_arguments() gives one string for each element of
 * line.user.
 */
#include "1_plan_depfile_request.h"

#include <algorithm>
#include <vector>

#include "1_plan_options.h"
#include "6_place_record.h"
#include "dependency_record.h"
#include "failure.h"

namespace resweld::adapter {

namespace {

// One --preprocessor-arg: its value, and the windres arguments it spans.
struct passed_argument {
    std::string value;
    std::size_t at = 0;
    std::size_t span = 1;
};

// The --preprocessor-arg values of the line, read as windres reads them.
std::vector<passed_argument> preprocessor_arguments(const argument_list& args) {
    std::vector<passed_argument> passed;
    const std::optional<windres_line> line = read_windres_line(args);
    if (!line) return passed;
    for (const option_use& use : line->options) {
        if (use.option->role == option_role::PREPROCESSOR_ARG) {
            passed.push_back({use.value, use.first, use.count});
        }
    }
    return passed;
}

}  // namespace

std::optional<depfile_request> take_depfile_request(compile_job& job) {
    // Where the user's arguments stand, before the adapter adds any.
    const argument_list user = job.line.user_arguments();
    const std::vector<passed_argument> passed = preprocessor_arguments(user);
    bool asked = false;
    bool system_headers = false;
    std::string file;
    // gcc writes the -MT targets first, then the -MQ ones.
    std::string targets;
    std::string quoted_targets;
    // These point into passed, which must not grow or be reordered from here on.
    std::vector<const passed_argument*> taken;
    for (std::size_t i = 0; i < passed.size(); ++i) {
        const std::string& value = passed[i].value;
        const std::string flag = value.substr(0, 3);
        if (value == "-MD" || value == "-MMD" || value == "-MP") {
            asked = asked || value != "-MP";
            system_headers = system_headers || value == "-MD";
            taken.push_back(&passed[i]);
            continue;
        }
        if (flag != "-MF" && flag != "-MT" && flag != "-MQ") continue;
        taken.push_back(&passed[i]);
        std::string named = value.substr(3);
        // A bare -MF, -MT or -MQ takes the next --preprocessor-arg value whatever it looks like,
        // and ++i keeps that value from being read as a flag. With none left the request is
        // incomplete, and the job is still untouched.
        if (named.empty()) {
            if (i + 1 == passed.size()) return std::nullopt;
            named = passed[++i].value;
            taken.push_back(&passed[i]);
        }
        if (flag == "-MF") {
            // The last -MF wins, while target names add up: -MTa, -MQb, -MTc give a and c first,
            // then b.
            file = named;
        } else {
            std::string& list = flag == "-MQ" ? quoted_targets : targets;
            list += (list.empty() ? "" : " ") + (flag == "-MQ" ? quoted_for_make(named) : named);
        }
    }
    if (!asked || file.empty()) return std::nullopt;
    if (!quoted_targets.empty()) targets += (targets.empty() ? "" : " ") + quoted_targets;
    depfile_request request{file, targets.empty() ? quoted_for_make(job.target) : targets,
                            system_headers};
    for (const passed_argument* arg : taken) {
        for (std::size_t i = 0; i < arg->span; ++i) {
            request.taken.emplace_back(arg->at + i, user[arg->at + i]);
        }
    }
    // From the last, so that each place stays where it was found.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        const passed_argument& arg = **it;
        auto& args = job.line.user;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(arg.at),
                   args.begin() + static_cast<std::ptrdiff_t>(arg.at + arg.span));
    }
    return request;
}

void give_back(compile_job& job, const depfile_request& request) {
    // Going up in index brings each old place back in time: with A B left, -MD from 1 and -MFx
    // from 3, the line becomes A -MD B, then A -MD B -MFx.
    for (const auto& [at, arg] : request.taken) {
        auto& args = job.line.user;
        const std::size_t place = std::min(at, args.size());
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(place), {arg});
    }
}

}  // namespace resweld::adapter
