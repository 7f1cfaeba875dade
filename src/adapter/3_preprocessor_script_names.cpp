/*
 * Finds where a preprocessed script names the files of its resources, and writes a file name as a
 * string for windres. The tokenizer cuts the text into tokens and drops those that line markers
 * place in a header; the reader pulls them one at a time, with one token of lookahead, and skips
 * expressions, options and bodies until it reaches the place where a statement's file stands. The
 * positions it returns are offsets into the text it was given, in ascending order and without
 * overlap, which lets a caller replace the names in a single pass.
 */
#include "3_preprocessor_script_names.h"

#include <cstring>

#include "resource_language.h"

namespace resweld::adapter {

namespace {

namespace language = resweld::resource_language;

enum class token_kind { END_OF_TEXT, KEYWORD, WORD, NUMBER, STRING, WIDE_STRING, PUNCT };

struct token {
    token_kind kind = token_kind::END_OF_TEXT;
    // A keyword or word as written, a string's bytes as windres decodes
    // them, a punctuation character.
    std::string text;
    // Offsets into the whole text, `end` being one past the last character. A string's range takes
    // in its quotes and every adjoining string read with it.
    std::size_t begin = 0;
    std::size_t end = 0;
    // A keyword's meaning to windres.
    language::meaning meaning = language::meaning::NAME;
};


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

    // The reference is to the single lookahead slot, which the following next() moves from, so
    // whatever is needed of the token has to be read before that call.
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

    // Moves past dropped bytes before it looks, so a `++at_` after it steps over the character it
    // returned. The cast keeps bytes from 0x80 up positive, apart from the -1 that marks the end.
    int peek_char() {
        skip_dropped();
        return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1;
    }

    // The characters from `begin` to here, less those windres drops.
    std::string taken(std::size_t begin) const {
        // Dropped bytes may stand inside a token: the letters IC, a carriage return and ON come
        // out as ICON.
        std::string out;
        for (std::size_t i = begin; i < at_; ++i) {
            if (text_[i] != '\r' && text_[i] != '\0') out += text_[i];
        }
        return out;
    }

    token read() {
        for (;;) {
            token t = read_one();
            // Header text still has to be read, because the line marker that leads back out of the
            // header is met on the way. The end of the text is tested first, or a text that ends
            // inside a header would loop forever.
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
            // Any # outside a string takes the rest of its line, wherever on the line it stands;
            // the line end itself is left for the blank-skipping loop.
            follow_line_marker(taken(begin + 1));
        }
        if (c == '"') {
            read_string();
            return {token_kind::STRING, language::windres_string(taken(begin)), begin, last_quote_};
        }
        if ((c == 'L' || c == 'l') && peek_char() == '"') {
            ++at_;
            read_string();
            // The text stays empty because the reader takes no file name from a wide string.
            return {token_kind::WIDE_STRING, {}, begin, last_quote_};
        }
        if (is_digit(static_cast<char>(c))) {
            const int after = peek_char();
            // Steps over the base letter, which the hex-digit loop would stop at. For 0x1FL this
            // takes the x, the loop takes 1 and F, and the L that stopped it is taken as the
            // suffix.
            if (c == '0' && (after == 'x' || after == 'X' || after == 'o' || after == 'O')) ++at_;
            while ((c = peek_char()) != -1 && is_hex_digit(static_cast<char>(c))) ++at_;
            if (c == 'l' || c == 'L') ++at_;
            return {token_kind::NUMBER, taken(begin), begin, at_};
        }
        if (language::starts_windres_word(static_cast<char>(c))) {
            while ((c = peek_char()) != -1 && language::continues_windres_word(static_cast<char>(c))) {
                ++at_;
            }
            std::string word = taken(begin);
            const language::meaning meaning = language::windres_meaning(word);
            const token_kind kind =
                meaning == language::meaning::NAME ? token_kind::WORD : token_kind::KEYWORD;
            return {kind, std::move(word), begin, at_, meaning};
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
                // The character after a backslash is passed over unseen, so an escaped quote does
                // not close the string.
                if ((c = peek_char()) == -1 || c == '\n') break;
                ++at_;
                continue;
            }
            if (c != '"') continue;
            // A doubled quote and a following string take the same path. In `"a" "b" X`
            // last_quote_ becomes 3 and then 7; X is no quote, so the string ends at 7.
            last_quote_ = at_;
            while ((c = peek_char()) != -1 && is_space(static_cast<char>(c))) ++at_;
            if (c != '"') {
                // The caller decodes everything up to at_, so the blanks passed while looking for
                // another string have to be given back.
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
        // The first file that a marker names is taken to be the script. With app.rc first, `# 1
        // "a.h" 1` turns in_header_ on and `# 3 "app.rc" 2` turns it off again.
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

bool is_punct(const token& t, char c) {
    return t.kind == token_kind::PUNCT && t.text[0] == c;
}

bool means(const token& t, language::meaning m) {
    return t.kind == token_kind::KEYWORD && t.meaning == m;
}

// '\0' cannot be a real punctuation character, since the tokenizer drops NUL bytes. So this and
// keyword_of can be handed together to the language's tests, with at most one of them saying
// anything.
char punct_of(const token& t) { return t.kind == token_kind::PUNCT ? t.text[0] : '\0'; }

language::meaning keyword_of(const token& t) {
    return t.kind == token_kind::KEYWORD ? t.meaning : language::meaning::NAME;
}

bool opens_body(const token& t) { return language::opens_body(punct_of(t), keyword_of(t)); }
bool closes_body(const token& t) { return language::closes_body(punct_of(t), keyword_of(t)); }

bool is_binary_operator(const token& t) {
    return t.kind == token_kind::PUNCT && language::is_binary_operator(t.text[0]);
}

bool is_unary_operator(const token& t) {
    return language::is_unary_operator(punct_of(t), keyword_of(t));
}

// What may name a type: an id (a number, a word, a string, an expression)
// or one of windres's types.
bool is_type_keyword(const token& t) { return language::is_type(keyword_of(t)); }

class reader {
public:
    explicit reader(std::string_view text) : tokens_(text) {}

    std::vector<named_file> run() {
        for (;;) {
            token t = tokens_.next();
            if (t.kind == token_kind::END_OF_TEXT) break;
            if (opens_body(t)) {
                // A body that no statement claimed is skipped whole, so that nothing inside it is
                // read as a statement.
                skip_body_from_open();
            } else if (closes_body(t) ||
                       (t.kind == token_kind::PUNCT && !is_punct(t, '(') && !is_unary_operator(t))) {
                continue;
            } else if (means(t, language::meaning::TABLE)) {
                skip_to_body();
            } else if (means(t, language::meaning::OPTION)) {
                skip_arguments(t);
            } else {
                statement(std::move(t));
            }
        }
        return std::move(names_);
    }

private:
    // "ID TYPE [options] (file | body)", from the ID's first token.
    void statement(token first) {
        // For `1 MYTYPE "a.bin"` this passes the 1, the type is passed below, and the string is
        // recorded as a.bin with the range 9 to 16.
        skip_expression(std::move(first));
        const token& type_start = tokens_.peek();
        if (type_start.kind == token_kind::END_OF_TEXT || opens_body(type_start) ||
            closes_body(type_start)) {
            // The token was only peeked at, so run() meets it next and deals with it.
            return;
        }
        if (means(type_start, language::meaning::BODY_TYPE)) {
            tokens_.next();
            skip_to_body();
            return;
        }
        // Any other keyword in the type's place is no statement of windres's.
        if (type_start.kind == token_kind::KEYWORD && !is_type_keyword(type_start)) return;
        // Worked out before next() empties the slot that type_start refers to.
        const bool memory_options_only = means(type_start, language::meaning::FILE_TYPE);
        skip_expression(tokens_.next());
        for (;;) {
            const token& option = tokens_.peek();
            if (means(option, language::meaning::MEMORY_OPTION)) {
                tokens_.next();
            } else if (means(option, language::meaning::OPTION) && !memory_options_only) {
                skip_arguments(tokens_.next());
            } else {
                break;
            }
        }
        const token& file = tokens_.peek();
        if (opens_body(file)) {
            // The opening token stays unread, and run() then skips the body.
            if (memory_options_only) return;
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
        // Only the extent of the expression matters, so precedence plays no part: `(1+2)+3` is a
        // parenthesis, an operator and an operand.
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
            // Ends an unclosed parenthesis. The tokenizer goes on returning END_OF_TEXT, so the
            // callers stop as well.
            if (t.kind == token_kind::END_OF_TEXT) return;
            if (is_punct(t, '(')) ++depth;
            if (is_punct(t, ')')) --depth;
        }
    }

    // An option's expressions, separated by commas.
    void skip_arguments(const token& option) {
        const language::word* w = language::find_word(option.text);
        const std::size_t count = w ? w->arguments : 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) {
                // An option with fewer arguments than its word allows ends here, and the token
                // that follows is left for the caller.
                if (!is_punct(tokens_.peek(), ',')) return;
                tokens_.next();
            }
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
            // Braces and keywords count alike, so nested bodies of either form keep the depth
            // right.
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
            // No other name gives an empty result, as even an empty one yields its two quotes;
            // callers can take empty to mean that the name cannot be written.
            case '\0': return {};
            case '"': out += "\"\""; break;
            case '\\': out += "\\\\"; break;
            // A raw line end would end the string early, so it is written as an escape.
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

}  // namespace resweld::adapter
