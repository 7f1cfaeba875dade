#pragma once

// A dependency record: the make rule `target: prerequisite...` that the
// windres adapter writes beside what it compiled, listing every file the
// compile read, and that the tool and gprbuild read back.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resweld {

struct dependency_rule {
    std::string target;
    std::vector<std::string> prerequisites;

    bool operator==(const dependency_rule& other) const {
        return target == other.target && prerequisites == other.prerequisites;
    }
};

// How the rule's target is written: as it stands (gprbuild compares the
// target of its dependency file with the object's name letter for
// letter), escaped as a prerequisite is (the record's own, which make and
// resweld read back to the name), or as make text given whole (the -MT
// and -MQ targets of a dependency file asked of the preprocessor).
enum class target_writing { AS_IT_STANDS, ESCAPED, MAKE_TEXT };

// The rule as one line ending in "\n". A prerequisite, and an ESCAPED
// target, is escaped as make reads it: "$" as "$$", and N backslashes
// before a blank, a tab or a "#" as 2N+1 before it. Empty when a name
// cannot be read back so (why_not_in_a_rule() says why).
std::optional<std::string> format_dependency_rule(
    const dependency_rule& rule, target_writing target = target_writing::AS_IT_STANDS);

// Why `name` cannot stand in the rule as a prerequisite, or as a target
// written so, in a few words ("holds a line break"); empty when it can.
std::string why_not_in_a_rule(const std::string& name, bool target,
                              target_writing writing = target_writing::AS_IT_STANDS);

// `name` as gcc writes a -MQ target and its default one: a blank or a tab
// after N backslashes as 2N+1 and it, "$" as "$$", "#" as "\#".
std::string quoted_for_make(std::string_view name);

// Whose rules: make's, as the adapter writes them, or gcc's dependency
// output, which writes each "#" as "\#" whatever stands before it.
enum class rule_syntax { MAKE, GCC };

// The rules of a record as make and gcc write them: several rules, phony
// rules without prerequisites, CR LF or LF line ends, a backslash before a
// line end joining lines, comments from an unescaped "#", "$$" for "$",
// 2N+1 backslashes before a blank, tab or "#" for N and that character
// (gcc: N+1 before a "#"), and any other backslash taken as it stands (a
// Windows directory separator). The colon that ends a target is one
// followed by a blank or the line's end, so "C:\x" is a target. Empty when
// the text is malformed: a line that is no rule, a rule without a target,
// a line ending in a lone backslash at the end of the text.
std::optional<std::vector<dependency_rule>> parse_dependency_rules(
    std::string_view text, rule_syntax syntax = rule_syntax::MAKE);

}  // namespace resweld
