#include "preprocessed_script.h"

#include <algorithm>
#include <set>

#include "fold.h"

namespace resweld::adapter {

namespace {

enum class token_kind { END_OF_TEXT, WORD, STRING, PUNCT };

struct token {
    token_kind kind = token_kind::END_OF_TEXT;
    std::string text;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Characters that end a word and stand as tokens of their own.
bool is_punct(char c) {
    switch (c) {
        case '{': case '}': case ',': case '(': case ')': case '+': case '|': case '*':
        case '&': case '^': case '~': case '!': case '=': case '<': case '>': case ';':
            return true;
        default:
            return false;
    }
}

// Reads the text one token at a time, so that nothing of a body is kept.
class tokenizer {
public:
    explicit tokenizer(std::string_view text) : text_(text) {}

    token next() {
        if (has_peeked_) {
            has_peeked_ = false;
            return std::move(peeked_);
        }
        return read();
    }

    const token& peek() {
        if (!has_peeked_) {
            peeked_ = read();
            has_peeked_ = true;
        }
        return peeked_;
    }

private:
    token read() {
        for (;;) {
            skip_blanks_and_directives();
            if (!in_header_ || at_ >= text_.size()) break;
            read_one();
        }
        return read_one();
    }

    token read_one() {
        if (at_ >= text_.size()) return {};
        const char c = text_[at_];
        if (c == '"') return {token_kind::STRING, read_string()};
        if ((c == 'L' || c == 'l') && at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
            ++at_;
            return {token_kind::STRING, read_string()};
        }
        if (is_punct(c) || c == '-' || c == '/') {
            ++at_;
            return {token_kind::PUNCT, std::string(1, c)};
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !is_blank(text_[at_]) && !is_punct(text_[at_]) &&
               text_[at_] != '"') {
            ++at_;
        }
        return {token_kind::WORD, std::string(text_.substr(start, at_ - start))};
    }

    // A "#" first on a line starts a line of the preprocessor's own.
    void skip_blanks_and_directives() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') {
                line_start_ = true;
                ++at_;
            } else if (is_blank(c)) {
                ++at_;
            } else if (c == '#' && line_start_) {
                const std::size_t start = at_;
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
                follow_line_marker(text_.substr(start + 1, at_ - start - 1));
            } else {
                line_start_ = false;
                return;
            }
        }
    }

    // windres compiles nothing of what comes from a file whose name ends in
    // ".h": there the preprocessor's line markers ("# 12 "a.h" 1", "#line
    // 12 "a.h"") say where the text comes from.
    void follow_line_marker(std::string_view line) {
        std::size_t k = line.find_first_not_of(" \t");
        if (k == std::string_view::npos) return;
        if (line.substr(k, 4) == "line") k = line.find_first_not_of(" \t", k + 4);
        if (k == std::string_view::npos || line[k] < '0' || line[k] > '9') return;
        const std::size_t open = line.find('"', k);
        if (open == std::string_view::npos) return;
        std::size_t close = open + 1;
        while (close < line.size() && line[close] != '"') close += line[close] == '\\' ? 2 : 1;
        const std::string_view file = line.substr(open + 1, std::min(close, line.size()) - open - 1);
        in_header_ = file.size() > 2 && file.substr(file.size() - 2) == ".h";
    }

    // From the opening quote; "" is a quote, and a line end ends it.
    std::string read_string() {
        std::string value;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '\n') break;
            if (c == '"') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    value += '"';
                    ++at_;
                    continue;
                }
                ++at_;
                break;
            }
            if (c == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] != '\n') {
                value += escaped(text_[++at_]);
                continue;
            }
            value += c;
        }
        line_start_ = false;
        return value;
    }

    // windres's escapes; an unknown one keeps its backslash.
    std::string escaped(char c) {
        switch (c) {
            case 'a': return "\a";
            case 'b': return "\b";
            case 'f': return "\f";
            case 'n': return "\n";
            case 'r': return "\r";
            case 't': return "\t";
            case 'v': return "\v";
            case '\\': return "\\";
            case '"': return "\"";
            case '\'': return "'";
            default: return std::string("\\") + c;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool line_start_ = true;
    bool in_header_ = false;
    bool has_peeked_ = false;
    token peeked_;
};

bool is_word(const token& t, std::string_view folded) {
    return t.kind == token_kind::WORD && fold_equals(t.text, folded);
}

bool is_punct(const token& t, char c) {
    return t.kind == token_kind::PUNCT && t.text.size() == 1 && t.text[0] == c;
}

bool opens_body(const token& t) { return is_punct(t, '{') || is_word(t, "begin"); }
bool closes_body(const token& t) { return is_punct(t, '}') || is_word(t, "end"); }

bool is_binary_operator(const token& t) {
    if (t.kind != token_kind::PUNCT) return false;
    const char c = t.text[0];
    return c == '+' || c == '-' || c == '|' || c == '*' || c == '/' || c == '&' || c == '^';
}

bool is_unary_operator(const token& t) {
    return is_punct(t, '-') || is_punct(t, '~') || is_punct(t, '!') || is_word(t, "not");
}

bool is_memory_option(const token& t) {
    static const char* const options[] = {"preload", "loadoncall", "fixed",  "moveable", "discardable",
                                          "pure",    "impure",     "shared", "nonshared"};
    for (const char* option : options) {
        if (is_word(t, option)) return true;
    }
    return false;
}

// Types whose statements always carry a body and never a file.
bool has_only_a_body(const token& t) {
    static const char* const types[] = {"dialog",     "dialogex",    "menu",    "menuex",
                                        "accelerators", "versioninfo", "toolbar", "stringtable",
                                        "dlginit"};
    for (const char* type : types) {
        if (is_word(t, type)) return true;
    }
    return false;
}

class reader {
public:
    explicit reader(std::string_view text) : tokens_(text) {}

    std::vector<std::string> run() {
        for (;;) {
            token t = tokens_.next();
            if (t.kind == token_kind::END_OF_TEXT) break;
            if (opens_body(t)) {
                skip_body_from_open();
            } else if (closes_body(t) ||
                       (t.kind == token_kind::PUNCT && !is_punct(t, '(') && !is_unary_operator(t))) {
                continue;
            } else if (is_word(t, "stringtable")) {
                skip_to_body();
            } else if (is_word(t, "language")) {
                skip_language_arguments();
            } else if (is_word(t, "version") || is_word(t, "characteristics")) {
                skip_expression(tokens_.next());
            } else {
                statement(std::move(t));
            }
        }
        return names_;
    }

private:
    // "ID TYPE [options] (file | body)", from the ID's first token.
    void statement(token first) {
        skip_expression(std::move(first));
        const token& type_start = tokens_.peek();
        if (type_start.kind == token_kind::END_OF_TEXT || opens_body(type_start) ||
            closes_body(type_start)) {
            return;
        }
        if (has_only_a_body(type_start)) {
            tokens_.next();
            skip_to_body();
            return;
        }
        skip_expression(tokens_.next());
        for (;;) {
            const token& option = tokens_.peek();
            if (is_memory_option(option)) {
                tokens_.next();
            } else if (is_word(option, "language")) {
                tokens_.next();
                skip_language_arguments();
            } else if (is_word(option, "version") || is_word(option, "characteristics")) {
                tokens_.next();
                skip_expression(tokens_.next());
            } else {
                break;
            }
        }
        const token& file = tokens_.peek();
        if (opens_body(file)) {
            tokens_.next();
            skip_body_from_open();
        } else if (file.kind == token_kind::STRING ||
                   (file.kind == token_kind::WORD && !closes_body(file))) {
            token name = tokens_.next();
            if (!name.text.empty() && seen_.insert(name.text).second) {
                names_.push_back(std::move(name.text));
            }
        }
    }

    // An operand, and further operands joined to it by binary operators.
    void skip_expression(token first) {
        skip_operand(std::move(first));
        while (is_binary_operator(tokens_.peek())) {
            tokens_.next();
            skip_operand(tokens_.next());
        }
    }

    void skip_operand(token first) {
        while (is_unary_operator(first)) first = tokens_.next();
        if (!is_punct(first, '(')) return;
        for (int depth = 1; depth > 0;) {
            const token t = tokens_.next();
            if (t.kind == token_kind::END_OF_TEXT) return;
            if (is_punct(t, '(')) ++depth;
            if (is_punct(t, ')')) --depth;
        }
    }

    void skip_language_arguments() {
        skip_expression(tokens_.next());
        if (is_punct(tokens_.peek(), ',')) {
            tokens_.next();
            skip_expression(tokens_.next());
        }
    }

    void skip_to_body() {
        for (;;) {
            const token t = tokens_.next();
            if (t.kind == token_kind::END_OF_TEXT) return;
            if (opens_body(t)) break;
        }
        skip_body_from_open();
    }

    void skip_body_from_open() {
        for (int depth = 1; depth > 0;) {
            const token t = tokens_.next();
            if (t.kind == token_kind::END_OF_TEXT) return;
            if (opens_body(t)) ++depth;
            if (closes_body(t)) --depth;
        }
    }

    tokenizer tokens_;
    std::vector<std::string> names_;
    std::set<std::string> seen_;
};

}  // namespace

std::vector<std::string> resource_file_names(std::string_view preprocessed) {
    return reader(preprocessed).run();
}

std::string find_resource_file(const std::string& name,
                               const std::vector<std::string>& include_dirs,
                               const std::function<bool(const std::string&)>& exists) {
    if (exists(name)) return name;
    for (const std::string& dir : include_dirs) {
        if (dir.empty()) continue;
        const char last = dir.back();
        const std::string candidate = last == '/' || last == '\\' ? dir + name : dir + "/" + name;
        if (exists(candidate)) return candidate;
    }
    return {};
}

}  // namespace resweld::adapter
