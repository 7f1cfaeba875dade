#include "preprocessed_script.h"

#include <cstring>

namespace resweld::adapter {

namespace {

enum class token_kind { END_OF_TEXT, KEYWORD, WORD, NUMBER, STRING, WIDE_STRING, PUNCT };

struct token {
    token_kind kind = token_kind::END_OF_TEXT;
    // A keyword or word as written, a string's bytes as windres decodes
    // them, a punctuation character.
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// windres's keywords; only these, and only in capitals.
bool is_keyword(std::string_view word) {
    static const char* const keywords[] = {
        "ACCELERATORS", "ALT", "ANICURSOR", "ANIICON", "ASCII", "AUTO3STATE", "AUTOCHECKBOX",
        "AUTORADIOBUTTON", "BEDIT", "BEGIN", "BITMAP", "BLOCK", "BUTTON", "CAPTION",
        "CHARACTERISTICS", "CHECKBOX", "CHECKED", "CLASS", "COMBOBOX", "CONTROL", "CTEXT",
        "CURSOR", "DEFPUSHBUTTON", "DIALOG", "DIALOGEX", "DISCARDABLE", "DLGINCLUDE", "DLGINIT",
        "EDITTEXT", "END", "EXSTYLE", "FILEFLAGS", "FILEFLAGSMASK", "FILEOS", "FILESUBTYPE",
        "FILETYPE", "FILEVERSION", "FIXED", "FONT", "FONTDIR", "GRAYED", "GROUP_CURSOR",
        "GROUP_ICON", "GROUPBOX", "HEDIT", "HELP", "HTML", "ICON", "IEDIT", "IMPURE", "INACTIVE",
        "LANGUAGE", "LISTBOX", "LOADONCALL", "LTEXT", "MANIFEST", "MENU", "MENUBARBREAK",
        "MENUBREAK", "MENUEX", "MENUITEM", "MESSAGETABLE", "MOVEABLE", "NOINVERT", "NOT",
        "PLUGPLAY", "POPUP", "PRELOAD", "PRODUCTVERSION", "PURE", "PUSHBOX", "PUSHBUTTON",
        "RADIOBUTTON", "RCDATA", "RTEXT", "SCROLLBAR", "SEPARATOR", "SHIFT", "STATE3",
        "STRINGTABLE", "STYLE", "TOOLBAR", "USERBUTTON", "VALUE", "VERSION", "VERSIONINFO",
        "VIRTKEY", "VXD"};
    for (const char* keyword : keywords) {
        if (word == keyword) return true;
    }
    return false;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool starts_word(char c) { return is_letter(c) || c == '_' || c == '$'; }
bool continues_word(char c) {
    return starts_word(c) || is_digit(c) || c == '.' || c == '/' || c == '\\' || c == '-' ||
           c == ':';
}

// A string token's bytes between its first quote and its end, decoded as
// windres does: "" and \" are a quote, adjacent strings (blanks and line
// ends between them) are one, and the escapes are C's but for \a, which
// windres reads as a backspace, and \x, which takes two digits at most.
// An unknown escape keeps its backslash. The name ends at a NUL byte, as
// windres's does.
std::string decoded(std::string_view raw) {
    std::string out;
    std::size_t t = raw.empty() || raw[0] != '"' ? 0 : 1;
    while (t < raw.size()) {
        const char c = raw[t];
        if (c == '\\') {
            if (++t == raw.size()) break;
            const char e = raw[t];
            switch (e) {
                case '"': out += '"'; ++t; break;
                case 'a': case 'b': out += '\b'; ++t; break;
                case 'f': out += '\f'; ++t; break;
                case 'n': out += '\n'; ++t; break;
                case 'r': out += '\r'; ++t; break;
                case 't': out += '\t'; ++t; break;
                case 'v': out += '\v'; ++t; break;
                case '\\': out += '\\'; ++t; break;
                case 'x': case 'X': {
                    ++t;
                    int value = 0;
                    for (int digits = 0; digits < 2 && t < raw.size() && is_hex_digit(raw[t]);
                         ++digits, ++t) {
                        const char h = raw[t];
                        value = value * 16 + (is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                    }
                    out += static_cast<char>(value);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int value = 0;
                        for (int digits = 0; digits < 3 && t < raw.size() && raw[t] >= '0' &&
                                             raw[t] <= '7';
                             ++digits, ++t) {
                            value = value * 8 + (raw[t] - '0');
                        }
                        out += static_cast<char>(value);
                    } else {
                        out += '\\';
                        out += e;
                        ++t;
                    }
            }
        } else if (c != '"') {
            out += c;
            ++t;
        } else if (t + 1 == raw.size()) {
            break;
        } else if (raw[t + 1] == '"') {
            out += '"';
            t += 2;
        } else {
            // The end of one string and the start of the next.
            ++t;
            while (t < raw.size() && is_space(raw[t])) ++t;
            if (t < raw.size()) ++t;
        }
    }
    const std::size_t nul = out.find('\0');
    if (nul != std::string::npos) out.erase(nul);
    return out;
}

// Reads the text one token at a time, as windres's lexer does, so that
// nothing of a body is kept.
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
    // windres never sees a carriage return or a NUL byte.
    void skip_dropped() {
        while (at_ < text_.size() && (text_[at_] == '\r' || text_[at_] == '\0')) ++at_;
    }

    int peek_char() {
        skip_dropped();
        return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1;
    }

    // The characters from `begin` to here, less those windres drops.
    std::string taken(std::size_t begin) const {
        std::string out;
        for (std::size_t i = begin; i < at_; ++i) {
            if (text_[i] != '\r' && text_[i] != '\0') out += text_[i];
        }
        return out;
    }

    token read() {
        for (;;) {
            token t = read_one();
            if (t.kind == token_kind::END_OF_TEXT || !in_header_) return t;
        }
    }

    token read_one() {
        int c;
        std::size_t begin;
        for (;;) {
            while ((c = peek_char()) != -1 && c <= 0x20) ++at_;
            if (c == -1) return {};
            begin = at_++;
            if (c != '#') break;
            while ((c = peek_char()) != -1 && c != '\n') ++at_;
            follow_line_marker(taken(begin + 1));
        }
        if (c == '"') {
            read_string();
            return {token_kind::STRING, decoded(taken(begin)), begin, last_quote_};
        }
        if ((c == 'L' || c == 'l') && peek_char() == '"') {
            ++at_;
            read_string();
            return {token_kind::WIDE_STRING, {}, begin, last_quote_};
        }
        if (is_digit(static_cast<char>(c))) {
            const int after = peek_char();
            if (c == '0' && (after == 'x' || after == 'X' || after == 'o' || after == 'O')) ++at_;
            while ((c = peek_char()) != -1 && is_hex_digit(static_cast<char>(c))) ++at_;
            if (c == 'l' || c == 'L') ++at_;
            return {token_kind::NUMBER, taken(begin), begin, at_};
        }
        if (starts_word(static_cast<char>(c))) {
            while ((c = peek_char()) != -1 && continues_word(static_cast<char>(c))) ++at_;
            std::string word = taken(begin);
            const token_kind kind = is_keyword(word) ? token_kind::KEYWORD : token_kind::WORD;
            return {kind, std::move(word), begin, at_};
        }
        return {token_kind::PUNCT, std::string(1, static_cast<char>(c)), begin, at_};
    }

    // From after the opening quote. A line end, or a backslash before one,
    // ends the string; blanks and line ends after a closing quote lead to
    // the next string when one follows.
    void read_string() {
        last_quote_ = at_;
        int c;
        while ((c = peek_char()) != -1) {
            if (c == '\n') break;
            ++at_;
            if (c == '\\') {
                if ((c = peek_char()) == -1 || c == '\n') break;
                ++at_;
                continue;
            }
            if (c != '"') continue;
            last_quote_ = at_;
            while ((c = peek_char()) != -1 && is_space(static_cast<char>(c))) ++at_;
            if (c != '"') {
                at_ = last_quote_;
                return;
            }
            ++at_;
        }
        last_quote_ = at_;
    }

    // A line marker ("# 12 "a.h" 1") says where the text comes from:
    // windres compiles nothing of a file whose name ends in ".h", unless
    // it is the script itself.
    void follow_line_marker(const std::string& line) {
        std::size_t k = 0;
        while (k < line.size() && is_space(line[k])) ++k;
        const char* start = line.c_str() + k;
        char* stop = nullptr;
        std::strtol(start, &stop, 0);
        if (*stop != '\0' && !is_space(*stop)) return;
        while (*stop != '\0' && is_space(*stop)) ++stop;
        if (*stop != '"') return;
        const char* name = stop + 1;
        const char* close = std::strchr(name, '"');
        if (!close) return;
        const std::string file(name, close);
        if (!seen_first_file_) {
            first_file_ = file;
            seen_first_file_ = true;
        }
        in_header_ = file != first_file_ && file.size() >= 2 &&
                     file.compare(file.size() - 2, 2, ".h") == 0;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t last_quote_ = 0;
    bool in_header_ = false;
    bool seen_first_file_ = false;
    std::string first_file_;
    bool has_peeked_ = false;
    token peeked_;
};

bool is_keyword(const token& t, std::string_view word) {
    return t.kind == token_kind::KEYWORD && t.text == word;
}

bool is_punct(const token& t, char c) {
    return t.kind == token_kind::PUNCT && t.text[0] == c;
}

bool opens_body(const token& t) { return is_punct(t, '{') || is_keyword(t, "BEGIN"); }
bool closes_body(const token& t) { return is_punct(t, '}') || is_keyword(t, "END"); }

bool is_binary_operator(const token& t) {
    if (t.kind != token_kind::PUNCT) return false;
    return std::strchr("+-|*/&^%", t.text[0]) != nullptr;
}

bool is_unary_operator(const token& t) {
    return is_punct(t, '-') || is_punct(t, '~') || is_punct(t, '!') || is_keyword(t, "NOT");
}

bool is_memory_option(const token& t) {
    static const char* const options[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE",
                                          "DISCARDABLE", "PURE", "IMPURE"};
    for (const char* option : options) {
        if (is_keyword(t, option)) return true;
    }
    return false;
}

// Types whose statements always carry a body and never a file.
bool has_only_a_body(const token& t) {
    static const char* const types[] = {"DIALOG",      "DIALOGEX", "MENU",        "MENUEX",
                                        "ACCELERATORS", "VERSIONINFO", "TOOLBAR", "STRINGTABLE",
                                        "DLGINIT"};
    for (const char* type : types) {
        if (is_keyword(t, type)) return true;
    }
    return false;
}

class reader {
public:
    explicit reader(std::string_view text) : tokens_(text) {}

    std::vector<named_file> run() {
        for (;;) {
            token t = tokens_.next();
            if (t.kind == token_kind::END_OF_TEXT) break;
            if (opens_body(t)) {
                skip_body_from_open();
            } else if (closes_body(t) ||
                       (t.kind == token_kind::PUNCT && !is_punct(t, '(') && !is_unary_operator(t))) {
                continue;
            } else if (is_keyword(t, "STRINGTABLE")) {
                skip_to_body();
            } else if (is_keyword(t, "LANGUAGE")) {
                skip_language_arguments();
            } else if (is_keyword(t, "VERSION") || is_keyword(t, "CHARACTERISTICS")) {
                skip_expression(tokens_.next());
            } else {
                statement(std::move(t));
            }
        }
        return std::move(names_);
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
            } else if (is_keyword(option, "LANGUAGE")) {
                tokens_.next();
                skip_language_arguments();
            } else if (is_keyword(option, "VERSION") || is_keyword(option, "CHARACTERISTICS")) {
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
        } else if (file.kind == token_kind::STRING || file.kind == token_kind::WORD) {
            token name = tokens_.next();
            if (!name.text.empty()) names_.push_back({name.begin, name.end, std::move(name.text)});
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
    std::vector<named_file> names_;
};

}  // namespace

std::vector<named_file> resource_file_names(std::string_view preprocessed) {
    return reader(preprocessed).run();
}

std::string quoted_for_windres(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        switch (c) {
            case '\0': return {};
            case '"': out += "\"\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

}  // namespace resweld::adapter
