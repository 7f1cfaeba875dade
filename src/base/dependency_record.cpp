#include "dependency_record.h"

namespace resweld {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool holds_line_break(const std::string& name) {
    return name.find_first_of("\r\n") != std::string::npos;
}

// Characters after a backslash that the backslash escapes; before anything
// else it is a plain character.
bool is_escaped_by_backslash(char c) { return is_blank(c) || c == '#'; }

// A name that reads back as itself once its blanks are escaped.
bool fits_a_record(const std::string& name) {
    return !name.empty() && !holds_line_break(name) && name.back() != '\\' &&
           name.find("\\#") == std::string::npos;
}

// The colon at `i` ends the target.
bool ends_target(std::string_view line, std::size_t i) {
    return line[i] == ':' && (i + 1 == line.size() || is_blank(line[i + 1]));
}

// The words of `text`, split at blanks that no backslash escapes.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && is_escaped_by_backslash(text[i + 1])) {
            word += text[++i];
            in_word = true;
        } else if (is_blank(c)) {
            if (in_word) out.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) out.push_back(word);
    return out;
}

std::string trimmed(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && is_blank(text[first])) ++first;
    // A blank after a backslash belongs to the name.
    while (last > first && is_blank(text[last - 1]) &&
           !(last - first >= 2 && text[last - 2] == '\\')) {
        --last;
    }
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        if (text[i] == '\\' && i + 1 < last && is_escaped_by_backslash(text[i + 1])) ++i;
        out += text[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> format_dependency_rule(const dependency_rule& rule) {
    // A target that would read back as another: cut short at a colon,
    // trimmed, or with an escape taken out.
    const std::string& target = rule.target;
    if (target.empty() || holds_line_break(target) || target.back() == ':' ||
        is_blank(target.front()) || is_blank(target.back()) ||
        target.find(": ") != std::string::npos || target.find(":\t") != std::string::npos ||
        target.find("\\ ") != std::string::npos || target.find("\\\t") != std::string::npos ||
        target.find("\\#") != std::string::npos) {
        return std::nullopt;
    }
    std::string line = target + ":";
    for (const std::string& name : rule.prerequisites) {
        if (!fits_a_record(name)) return std::nullopt;
        line += ' ';
        for (char c : name) {
            if (is_blank(c)) line += '\\';
            line += c;
        }
    }
    return line + "\n";
}

std::optional<std::vector<dependency_rule>> parse_dependency_rules(std::string_view text) {
    std::vector<dependency_rule> rules;
    std::string line;
    std::size_t i = 0;
    while (i <= text.size()) {
        // One logical line: a backslash before a line end joins the next.
        line.clear();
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
                line += ' ';
                continue;
            }
            if (c == '\\' && i + 1 == text.size()) return std::nullopt;
            line += c;
        }
        ++i;
        std::size_t blank = 0;
        while (blank < line.size() && is_blank(line[blank])) ++blank;
        if (blank == line.size()) continue;
        std::size_t colon = 0;
        for (; colon < line.size(); ++colon) {
            if (line[colon] == '\\' && colon + 1 < line.size() &&
                is_escaped_by_backslash(line[colon + 1])) {
                ++colon;
            } else if (ends_target(line, colon)) {
                break;
            }
        }
        if (colon == line.size()) return std::nullopt;
        dependency_rule rule{trimmed(std::string_view(line).substr(0, colon)),
                             words(std::string_view(line).substr(colon + 1))};
        if (rule.target.empty()) return std::nullopt;
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace resweld
