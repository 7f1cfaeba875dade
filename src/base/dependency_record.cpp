#include "dependency_record.h"

namespace resweld {

namespace {

// make's blanks: what separates a rule's names.
bool is_make_blank(char c) { return c == ' ' || c == '\t'; }

bool holds_line_break(std::string_view name) {
    return name.find_first_of("\r\n") != std::string::npos;
}

// One character of a line, and whether an escape made it part of a name.
struct line_char {
    char c;
    bool escaped;
};

// A line as make reads the names in it: "$$" is a "$"; 2N+1 backslashes
// before a blank, a tab or a "#" are N backslashes and that character in a
// name; an even number before a blank are themselves, and the blank ends
// the name; an unescaped "#" starts a comment to the line's end; any other
// backslash is itself (a Windows directory separator). gcc writes "#" as
// "\#" whatever stands before it, so in its output N+1 backslashes before
// a "#" are N and the "#".
std::vector<line_char> read_line(std::string_view line, rule_syntax syntax) {
    std::vector<line_char> out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '$' && i + 1 < line.size() && line[i + 1] == '$') {
            out.push_back({'$', false});
            i += 2;
            continue;
        }
        if (c == '#') break;
        if (c != '\\') {
            out.push_back({c, false});
            ++i;
            continue;
        }
        std::size_t run_end = i;
        while (run_end < line.size() && line[run_end] == '\\') ++run_end;
        std::size_t run = run_end - i;
        const char after = run_end < line.size() ? line[run_end] : '\0';
        bool escapes = false;
        if (after == '#' && syntax == rule_syntax::GCC) {
            --run;
            escapes = true;
        } else if ((is_make_blank(after) || after == '#') && run % 2 == 1) {
            run /= 2;
            escapes = true;
        } else if (after == '#') {
            run /= 2;
        }
        out.insert(out.end(), run, {'\\', false});
        i = run_end;
        if (escapes) {
            out.push_back({after, true});
            ++i;
        }
    }
    return out;
}

bool is_separator(const line_char& c) { return !c.escaped && is_make_blank(c.c); }

}  // namespace

std::string why_not_in_a_rule(const std::string& name, bool target, target_writing writing) {
    if (name.empty()) return "is empty";
    if (holds_line_break(name)) return "holds a line break";
    if (target && writing == target_writing::MAKE_TEXT) return "";
    if (!target || writing == target_writing::ESCAPED) {
        // make cannot tell a backslash at its end from an escape of what
        // follows; a colon there would make a double-colon rule.
        if (name.back() == '\\') return "ends in a backslash";
        if (target && name.back() == ':') return "ends in a colon";
        return "";
    }
    // Written as it stands: cut short at a colon or a comment, trimmed, or
    // with an escape taken out.
    if (name.back() == ':' || name.find(": ") != std::string::npos ||
        name.find(":\t") != std::string::npos) {
        return "holds a colon that would end it";
    }
    if (is_make_blank(name.front()) || is_make_blank(name.back())) return "begins or ends with a blank";
    if (name.find('#') != std::string::npos) return "holds a \"#\"";
    if (name.find("\\ ") != std::string::npos || name.find("\\\t") != std::string::npos ||
        name.find("$$") != std::string::npos) {
        return "holds what make would read as an escape";
    }
    return "";
}

namespace {

// A name escaped as make reads it back.
void append_escaped(std::string& line, const std::string& name) {
    std::size_t backslashes = 0;
    for (char c : name) {
        if (is_make_blank(c) || c == '#') {
            line.append(backslashes + 1, '\\');
        } else if (c == '$') {
            line += '$';
        }
        line += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
}

}  // namespace

std::string quoted_for_make(std::string_view name) {
    std::string quoted;
    std::size_t backslashes = 0;
    for (char c : name) {
        if (is_make_blank(c)) {
            quoted.append(backslashes + 1, '\\');
        } else if (c == '$') {
            quoted += '$';
        } else if (c == '#') {
            quoted += '\\';
        }
        quoted += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return quoted;
}

std::optional<std::string> format_dependency_rule(const dependency_rule& rule,
                                                  target_writing target) {
    if (!why_not_in_a_rule(rule.target, true, target).empty()) return std::nullopt;
    std::string line;
    if (target == target_writing::ESCAPED) {
        append_escaped(line, rule.target);
    } else {
        line = rule.target;
    }
    line += ':';
    for (const std::string& name : rule.prerequisites) {
        if (!why_not_in_a_rule(name, false).empty()) return std::nullopt;
        line += ' ';
        append_escaped(line, name);
    }
    return line + "\n";
}

std::optional<std::vector<dependency_rule>> parse_dependency_rules(std::string_view text,
                                                                  rule_syntax syntax) {
    std::vector<dependency_rule> rules;
    std::string joined;
    std::size_t i = 0;
    while (i <= text.size()) {
        // One logical line: a backslash before a line end joins the next.
        joined.clear();
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\n') break;
            if (c == '\r') {
                if (text.substr(i, 2) != "\r\n") return std::nullopt;
                ++i;
                break;
            }
            if (c == '\\' && i + 1 < text.size() &&
                (text[i + 1] == '\n' || text.substr(i + 1, 2) == "\r\n")) {
                i += text[i + 1] == '\n' ? 1 : 2;
                joined += ' ';
                continue;
            }
            if (c == '\\' && i + 1 == text.size()) return std::nullopt;
            joined += c;
        }
        ++i;
        const std::vector<line_char> line = read_line(joined, syntax);
        std::size_t first = 0;
        while (first < line.size() && is_separator(line[first])) ++first;
        if (first == line.size()) continue;
        std::size_t colon = first;
        while (colon < line.size() &&
               !(line[colon].c == ':' && !line[colon].escaped &&
                 (colon + 1 == line.size() || is_separator(line[colon + 1])))) {
            ++colon;
        }
        if (colon == line.size()) return std::nullopt;
        std::size_t last = colon;
        while (last > first && is_separator(line[last - 1])) --last;
        dependency_rule rule;
        for (std::size_t k = first; k < last; ++k) rule.target += line[k].c;
        if (rule.target.empty()) return std::nullopt;
        std::string word;
        for (std::size_t k = colon + 1; k <= line.size(); ++k) {
            if (k == line.size() || is_separator(line[k])) {
                if (!word.empty()) rule.prerequisites.push_back(std::move(word));
                word.clear();
            } else {
                word += line[k].c;
            }
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace resweld
