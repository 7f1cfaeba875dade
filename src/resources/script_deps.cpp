#include "script_deps.h"

#include <algorithm>
#include <deque>
#include <set>

#include "fold.h"
#include "failure.h"
#include "platform.h"

namespace resweld {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool is_identifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Both preprocessors the tools use join a line ending in a backslash to the
// next before anything else.
std::string splice_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (text.substr(i + 1, 1) == "\n") {
                ++i;
                continue;
            }
            if (text.substr(i + 1, 2) == "\r\n") {
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Each comment becomes one blank. Strings are stepped over, so that "//" in
// a file name is no comment; a string ends at its quote or the line's end.
std::string blank_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '"' && text[j] != '\n') {
                j += text[j] == '\\' && j + 1 < text.size() && text[j + 1] != '\n' ? 2 : 1;
            }
            if (j < text.size() && text[j] == '"') ++j;
            out.append(text.substr(i, j - i));
            i = j;
        } else if (text.substr(i, 2) == "//") {
            i = std::min(text.find('\n', i), text.size());
            out += ' ';
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
            out += ' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

enum class token_kind { WORD, STRING, PUNCT };

struct token {
    token_kind kind;
    std::string text;
    std::size_t line;
};

// The name an "#include" line gives, if it has one.
std::optional<std::string> included_name(std::string_view line) {
    std::size_t i = line.find('#') + 1;
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t word = i;
    while (i < line.size() && is_identifier(line[i])) ++i;
    if (line.substr(word, i - word) != "include") return std::nullopt;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size() || (line[i] != '"' && line[i] != '<')) return std::nullopt;
    const std::size_t end = line.find(line[i] == '"' ? '"' : '>', i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(i + 1, end - i - 1));
}

// A string's text from its opening quote at text[i]; i ends past it.
std::string read_string(std::string_view text, std::size_t& i) {
    std::string value;
    ++i;
    while (i < text.size() && text[i] != '\n') {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            value += text[i + 1];
            i += 2;
        } else if (c == '"') {
            ++i;
            if (i == text.size() || text[i] != '"') break;
            value += '"';
            ++i;
        } else {
            value += c;
            ++i;
        }
    }
    return value;
}

bool ends_word(char c) {
    return is_blank(c) || c == '\n' || c == '"' || c == ',' || c == '{' || c == '}';
}

// The statement tokens of the text, past the directive lines, whose include
// names go to `names` as they come.
std::vector<token> tokenize(std::string_view text, std::vector<script_reference>& names) {
    std::vector<token> tokens;
    std::size_t line = 0;
    bool line_start = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = true;
            ++i;
        } else if (is_blank(c)) {
            ++i;
        } else if (c == '#' && line_start) {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            if (std::optional<std::string> name = included_name(text.substr(i, end - i))) {
                names.push_back({*name, true});
            }
            i = end;
        } else {
            line_start = false;
            if (c == '"') {
                tokens.push_back({token_kind::STRING, read_string(text, i), line});
            } else if (c == ',' || c == '{' || c == '}') {
                tokens.push_back({token_kind::PUNCT, std::string(1, c), line});
                ++i;
            } else {
                const std::size_t start = i;
                while (i < text.size() && !ends_word(text[i])) ++i;
                std::string word(text.substr(start, i - start));
                if ((word == "L" || word == "l") && i < text.size() && text[i] == '"') {
                    tokens.push_back({token_kind::STRING, read_string(text, i), line});
                } else {
                    tokens.push_back({token_kind::WORD, std::move(word), line});
                }
            }
        }
    }
    return tokens;
}

bool is_word(const token& t, std::string_view folded) {
    return t.kind == token_kind::WORD && fold_equals(t.text, folded);
}

bool is_any_word(const token& t, std::initializer_list<std::string_view> folded) {
    for (std::string_view w : folded) {
        if (is_word(t, w)) return true;
    }
    return false;
}

bool opens(const token& t) {
    return (t.kind == token_kind::PUNCT && t.text == "{") || is_word(t, "begin");
}

bool closes(const token& t) {
    return (t.kind == token_kind::PUNCT && t.text == "}") || is_word(t, "end");
}

// A word or string that can stand for a resource name, type or file.
bool is_name(const token& t) {
    return t.kind == token_kind::STRING || (t.kind == token_kind::WORD && !opens(t) && !closes(t));
}

// LANGUAGE, VERSION and CHARACTERISTICS take the rest of their line.
bool is_line_statement(const token& t) {
    return is_any_word(t, {"language", "version", "characteristics"});
}

bool is_memory_option(const token& t) {
    return is_any_word(t, {"preload", "loadoncall", "fixed", "moveable", "discardable", "pure",
                           "impure", "shared", "nonshared"});
}

// Types whose statement always has a body, after options of its own.
bool has_body(const token& t) {
    return is_any_word(
        t, {"dialog", "dialogex", "menu", "menuex", "accelerators", "versioninfo", "toolbar"});
}

class statement_reader {
public:
    statement_reader(const std::vector<token>& tokens, std::vector<script_reference>& names)
        : t_(tokens), names_(names) {}

    void read() {
        std::size_t i = 0;
        while (i < t_.size()) i = statement(i);
    }

private:
    // Reads the statement at i; returns where the next one starts.
    std::size_t statement(std::size_t i) {
        const std::size_t n = t_.size();
        const token& first = t_[i];
        if (opens(first)) return past_body(i);
        if (!is_name(first)) return i + 1;
        if (is_word(first, "rcinclude")) {
            if (i + 1 < n && is_name(t_[i + 1])) {
                names_.push_back({t_[i + 1].text, true});
                return i + 2;
            }
            return i + 1;
        }
        if (is_line_statement(first)) return next_line(i);
        if (is_word(first, "stringtable")) return past_next_body(i + 1);

        if (i + 1 == n || !is_name(t_[i + 1])) return i + 1;
        if (has_body(t_[i + 1])) return past_next_body(i + 2);
        std::size_t j = i + 2;
        while (j < n && (is_memory_option(t_[j]) || is_line_statement(t_[j]))) {
            j = is_line_statement(t_[j]) ? next_line(j) : j + 1;
        }
        if (j == n) return n;
        if (opens(t_[j])) return past_body(j);
        if (!is_name(t_[j])) return j;
        names_.push_back({t_[j].text, false});
        return j + 1;
    }

    std::size_t next_line(std::size_t i) const {
        std::size_t j = i + 1;
        while (j < t_.size() && t_[j].line == t_[i].line) ++j;
        return j;
    }

    // From an opening token at i to past its matching close, or the end.
    std::size_t past_body(std::size_t i) const {
        std::size_t depth = 0;
        for (; i < t_.size(); ++i) {
            if (opens(t_[i])) {
                ++depth;
            } else if (closes(t_[i]) && --depth == 0) {
                return i + 1;
            }
        }
        return i;
    }

    std::size_t past_next_body(std::size_t i) const {
        while (i < t_.size() && !opens(t_[i])) ++i;
        return past_body(i);
    }

    const std::vector<token>& t_;
    std::vector<script_reference>& names_;
};

std::optional<std::string> look_up(const std::string& name, const std::string& directory,
                                   script_files& files) {
    // The system would take the name as cut at a NUL and find another file.
    if (name.find('\0') != std::string::npos) return std::nullopt;
    if (!directory.empty() && !platform::is_absolute(name)) {
        std::string beside = directory + name;
        if (files.exists(beside)) return beside;
    }
    if (files.exists(name)) return name;
    return std::nullopt;
}

// The text of a script or header, if it can be read; one this large is no
// script, and only its start is looked at.
constexpr std::size_t script_read_limit = 64 * 1024 * 1024;

class disk_script_files : public script_files {
public:
    bool exists(const std::string& name) override { return dependency_stamp(name).has_value(); }

    // A file that cannot be read brings in nothing; the resource compiler
    // will say what is wrong with it.
    std::optional<std::string> read(const std::string& name) override {
        try {
            return platform::disk().read_prefix(name, script_read_limit);
        } catch (const failure&) {
            return std::nullopt;
        }
    }
};

}  // namespace

std::optional<std::int64_t> dependency_stamp(const std::string& name) {
    try {
        return platform::file_stamp(name);
    } catch (const failure&) {
        return std::nullopt;
    }
}

std::vector<script_reference> scan_script(std::string_view text) {
    std::vector<script_reference> names;
    const std::string clean = blank_comments(splice_lines(text));
    const std::vector<token> tokens = tokenize(clean, names);
    statement_reader(tokens, names).read();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const script_reference& r) { return r.name.empty(); }),
                names.end());
    return names;
}

std::vector<std::string> script_dependencies(const std::string& script, script_files& files) {
    struct pending {
        std::string file;
        std::size_t depth;
    };
    std::vector<std::string> found;
    std::set<std::string> listed{script};
    std::set<std::string> queued{script};
    // Breadth first, so that each file is read at the least depth it has.
    std::deque<pending> to_read{{script, 0}};
    for (std::size_t reads = 0; !to_read.empty() && reads < included_files_limit; ++reads) {
        const pending next = std::move(to_read.front());
        to_read.pop_front();
        const std::optional<std::string> text = files.read(next.file);
        if (!text) continue;
        const std::string directory = platform::directory_part(next.file);
        for (const script_reference& ref : scan_script(*text)) {
            const std::optional<std::string> file = look_up(ref.name, directory, files);
            if (!file) continue;
            if (listed.insert(*file).second) found.push_back(*file);
            if (ref.included && next.depth + 1 < include_depth_limit &&
                queued.insert(*file).second) {
                to_read.push_back({*file, next.depth + 1});
            }
        }
    }
    return found;
}

const std::vector<std::string>& script_dependencies(const std::string& script,
                                                    run_context& context) {
    auto known = context.script_dependencies.find(script);
    if (known == context.script_dependencies.end()) {
        disk_script_files files;
        known = context.script_dependencies.emplace(script, script_dependencies(script, files)).first;
    }
    return known->second;
}

}  // namespace resweld
