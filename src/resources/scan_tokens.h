#pragma once

// The scan's fourth stage: the text as tokens, a character at a time,
// holding only the token being read. A word runs to a blank, a line end, a
// quote, a comma or a brace, so that a file name keeps its operators and
// parentheses ("my-icon+1.ico") and a bare name windres reads is never cut
// shorter than windres cuts it; a string is kept as written between its
// quotes, for each reader to decode as its compiler does. An "#include"
// line at a line's start gives its name as it stands.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "characters.h"
#include "include_line.h"

namespace resweld {

enum class scan_token_kind { WORD, STRING, PUNCT };

struct scan_token {
    scan_token_kind kind;
    // A word as written, a string's text between its quotes, a comma or brace.
    std::string_view text;
    // Longer than any file name: it counts as a token but names no file.
    bool too_long;
    // No token came before it on its line.
    bool first_on_line;
    // In a word: how many "(" and ")" it holds.
    std::size_t opening;
    std::size_t closing;
};

// Longer than any file name a system takes (32,767 UTF-16 units on
// Windows, each at most three bytes of UTF-8): such a word or string still
// counts as one, but names no file, and no more of it is kept.
constexpr std::size_t longest_name = 3 * 32767;

// Whether a directive line (from its "#") may make a file's name that the
// scan cannot see: an "#include" of anything but a name in quotes or
// angle brackets (a macro), or a "#define" whose body may make one where
// the macro's name does not stand in a file's place: a function-like one
// with a string, a dot or a "#" in it, any with "#", or one of several
// tokens with a string or a dot (a whole statement). One of a single
// string or word stands in a file's place, where the scan looks up the
// macro's name and finds nothing; a number or an expression of words, as
// resource headers hold by the hundred, makes no name.
bool directive_may_make_names(std::string_view line);

// Hands each token to `next.token(const scan_token&)`, each name of an
// "#include" line to `next.include(std::string_view)`, tells
// `next.made_names()` of each directive that may make names, and calls
// `next.finish()` at the end.
template <class next_stage>
class scan_tokens {
public:
    explicit scan_tokens(next_stage& next) : next_(next) {}

    void put(char c) {
        switch (lexing_) {
            case lexed::BETWEEN:
                between(c);
                break;
            case lexed::WORD:
                in_word(c);
                break;
            case lexed::STRING:
                in_string(c);
                break;
            case lexed::STRING_BACKSLASH:
                lexing_ = lexed::STRING;
                if (c == '\n') {
                    put(c);
                } else {
                    append(c);
                }
                break;
            case lexed::STRING_QUOTE:
                if (c == '"') {
                    append(c);
                    append(c);
                    lexing_ = lexed::STRING;
                } else {
                    emit(scan_token_kind::STRING);
                    put(c);
                }
                break;
            case lexed::DIRECTIVE:
                if (c == '\n') {
                    directive();
                    put(c);
                } else {
                    append(c);
                }
                break;
        }
    }

    void finish() {
        switch (lexing_) {
            case lexed::BETWEEN:
                break;
            case lexed::WORD:
                emit(scan_token_kind::WORD);
                break;
            case lexed::STRING:
            case lexed::STRING_BACKSLASH:
            case lexed::STRING_QUOTE:
                emit(scan_token_kind::STRING);
                break;
            case lexed::DIRECTIVE:
                directive();
                break;
        }
        next_.finish();
    }

private:
    enum class lexed { BETWEEN, WORD, STRING, STRING_BACKSLASH, STRING_QUOTE, DIRECTIVE };

    // A character with no token open: a line end, a blank, or the first of
    // a token.
    void between(char c) {
        if (c == '\n') {
            line_start_ = true;
            new_line_ = true;
        } else if (is_line_blank(c)) {
        } else if (c == '#' && line_start_) {
            lexing_ = lexed::DIRECTIVE;
            begin_text();
            append(c);
        } else {
            line_start_ = false;
            begin_text();
            if (c == '"') {
                lexing_ = lexed::STRING;
            } else if (c == ',' || c == '{' || c == '}') {
                append(c);
                emit(scan_token_kind::PUNCT);
            } else {
                lexing_ = lexed::WORD;
                append(c);
            }
        }
    }

    void in_word(char c) {
        if (!ends_word(c)) {
            append(c);
        } else if (c == '"' && (text_ == "L" || text_ == "l")) {
            // A wide string's prefix.
            begin_text();
            lexing_ = lexed::STRING;
        } else {
            emit(scan_token_kind::WORD);
            put(c);
        }
    }

    // A string ends at its closing quote or, unclosed, at its line's end.
    void in_string(char c) {
        if (c == '\n') {
            emit(scan_token_kind::STRING);
            put(c);
        } else if (c == '"') {
            lexing_ = lexed::STRING_QUOTE;
        } else {
            if (c == '\\') lexing_ = lexed::STRING_BACKSLASH;
            append(c);
        }
    }

    static bool ends_word(char c) {
        return is_line_blank(c) || c == '\n' || c == '"' || c == ',' || c == '{' || c == '}';
    }

    void begin_text() {
        text_.clear();
        too_long_ = false;
        opening_ = 0;
        closing_ = 0;
    }

    void append(char c) {
        if (c == '(') ++opening_;
        if (c == ')') ++closing_;
        if (text_.size() < longest_name) {
            text_ += c;
        } else {
            too_long_ = true;
        }
    }

    void emit(scan_token_kind kind) {
        lexing_ = lexed::BETWEEN;
        const bool word = kind == scan_token_kind::WORD;
        next_.token(scan_token{kind, text_, too_long_, new_line_, word ? opening_ : 0,
                               word ? closing_ : 0});
        new_line_ = false;
    }

    void directive() {
        lexing_ = lexed::BETWEEN;
        if (too_long_) {
            next_.made_names();
            return;
        }
        if (std::optional<include_line> line = read_include_line(text_)) {
            if (!line->name.empty()) next_.include(line->name);
        } else if (directive_may_make_names(text_)) {
            next_.made_names();
        }
    }

    next_stage& next_;
    lexed lexing_ = lexed::BETWEEN;
    bool line_start_ = true;
    bool new_line_ = true;
    std::string text_;
    bool too_long_ = false;
    std::size_t opening_ = 0;
    std::size_t closing_ = 0;
};

}  // namespace resweld
