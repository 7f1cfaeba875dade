#include "scan_statements.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "resource_language.h"

namespace resweld {

namespace {

namespace language = resource_language;
using language::meaning;

// What joins the operands of an expression written in words of the scan's
// own ("BASE+1" is one word): windres's operators, and its unary "~". NOT
// is a name to the scan: a file listed too many at worst, never one missed.
bool is_operator(char c) { return language::is_binary_operator(c) || c == '~'; }

// A token as one reading sees it: a string decoded as its compiler decodes
// it, a word with its meaning to that compiler; the rest as the token stage
// gave it.
struct reading_token {
    const scan_token* source;
    std::string_view text;
    meaning means;
    bool numbered_type;
    // Which of the text's tokens it is (its first, for strings joined).
    std::size_t serial;

    scan_token_kind kind() const { return source->kind; }
    bool too_long() const { return source->too_long; }
    bool first_on_line() const { return source->first_on_line; }
    std::size_t opening() const { return source->opening; }
    std::size_t closing() const { return source->closing; }
    char first() const { return text.empty() ? '\0' : text.front(); }
    char last() const { return text.empty() ? '\0' : text.back(); }
    bool is(meaning m) const { return kind() == scan_token_kind::WORD && means == m; }
};

char punct_of(const reading_token& t) {
    return t.kind() == scan_token_kind::PUNCT && t.text.size() == 1 ? t.text[0] : '\0';
}

meaning keyword_of(const reading_token& t) {
    return t.kind() == scan_token_kind::WORD ? t.means : meaning::NAME;
}

bool opens_body(const reading_token& t) {
    return language::opens_body(punct_of(t), keyword_of(t));
}

bool closes_body(const reading_token& t) {
    return language::closes_body(punct_of(t), keyword_of(t));
}

// A word or string that can stand for a resource id, type or file. A
// keyword of a body out of its place is taken for a name too: the scan may
// list a file that is not read, never miss one.
bool is_name(const reading_token& t) {
    return t.kind() == scan_token_kind::STRING ||
           (t.kind() == scan_token_kind::WORD && !opens_body(t) && !closes_body(t));
}

// Words that begin a statement of their own, never a type or a file.
bool starts_statement(const reading_token& t) {
    return t.is(meaning::OPTION) || t.is(meaning::TABLE) || t.is(meaning::INCLUDE);
}

bool has_body(const reading_token& t) { return t.is(meaning::BODY_TYPE); }

// The types whose statement may name a file, and the names windows.h gives
// the numbered ones.
bool is_file_type(const reading_token& t) {
    return (language::is_type(keyword_of(t)) && !has_body(t)) ||
           (t.kind() == scan_token_kind::WORD && t.numbered_type);
}

// An identifier standing alone, that a "(" after it would make a macro call.
bool is_macro_name(const reading_token& t) {
    return t.kind() == scan_token_kind::WORD && !t.text.empty() && !is_digit(t.first()) &&
           std::all_of(t.text.begin(), t.text.end(), is_identifier_char);
}

using add_name = std::function<void(std::string_view, bool, std::size_t)>;

// Reads statements a token at a time, holding no token: what it keeps is
// where it is. The same for both readings; what tells them apart is the
// meaning each token carries.
class statement_reader {
public:
    explicit statement_reader(add_name add) : add_(std::move(add)) {}

    void read(const reading_token& t) {
        switch (state_) {
            case reading::START:
                start(t);
                break;
            case reading::INCLUDE:
                state_ = reading::START;
                if (is_name(t)) {
                    add(t, true);
                } else {
                    start(t);
                }
                break;
            case reading::ARGUMENTS:
                argument(t);
                break;
            case reading::TO_BODY:
                if (opens_body(t)) enter_body();
                break;
            case reading::BODY:
                if (opens_body(t)) {
                    ++depth_;
                } else if (closes_body(t) && --depth_ == 0) {
                    state_ = reading::START;
                }
                break;
            case reading::ID_GROUP:
                continue_id(t);
                break;
            case reading::AFTER_ID:
                after_id(t);
                break;
            case reading::FILE:
                file(t);
                break;
        }
    }

    // Inside a body, where only what opens or closes one counts.
    bool in_body() const { return state_ == reading::BODY; }

private:
    enum class reading { START, INCLUDE, ARGUMENTS, TO_BODY, BODY, ID_GROUP, AFTER_ID, FILE };

    void start(const reading_token& t) {
        state_ = reading::START;
        if (opens_body(t)) {
            enter_body();
        } else if (!is_name(t)) {
            // A stray "END", "," or "}" stands for nothing.
        } else if (t.is(meaning::INCLUDE)) {
            state_ = reading::INCLUDE;
        } else if (t.is(meaning::OPTION)) {
            arguments(t, reading::START);
        } else if (t.is(meaning::TABLE)) {
            state_ = reading::TO_BODY;
        } else {
            parens_ = 0;
            call_ = t.kind() == scan_token_kind::WORD && is_identifier_char(t.first()) &&
                    !is_digit(t.first()) && t.opening() > 0;
            macro_name_ = is_macro_name(t);
            continue_id(t);
        }
    }

    // One more token of the id: an operand, an operator, or part of a group
    // in parentheses.
    void continue_id(const reading_token& t) {
        if (t.kind() == scan_token_kind::WORD) {
            parens_ += static_cast<long>(t.opening()) - static_cast<long>(t.closing());
        }
        if (parens_ > 0) {
            state_ = reading::ID_GROUP;
            return;
        }
        parens_ = 0;
        call_ended_ = call_ && t.closing() > 0;
        operator_pending_ = t.kind() == scan_token_kind::WORD && is_operator(t.last());
        state_ = reading::AFTER_ID;
    }

    void after_id(const reading_token& t) {
        const bool joined =
            t.kind() == scan_token_kind::WORD && (operator_pending_ || is_operator(t.first()));
        if (joined) {
            call_ = false;
            macro_name_ = false;
            continue_id(t);
        } else if (t.kind() == scan_token_kind::WORD && t.first() == '(' && macro_name_) {
            call_ = true;
            macro_name_ = false;
            continue_id(t);
        } else if (call_ended_ && t.first_on_line()) {
            // A macro call that ends its line is a statement of its own.
            start(t);
        } else if (!is_name(t) || starts_statement(t)) {
            start(t);
        } else if (t.first_on_line() && !is_file_type(t) && !has_body(t)) {
            // An id alone on its line with no type keyword after it: more
            // likely a macro that stands for a statement; start again here.
            start(t);
        } else {
            take_type(t);
        }
    }

    void take_type(const reading_token& t) {
        if (has_body(t)) {
            state_ = reading::TO_BODY;
        } else {
            known_type_ = is_file_type(t);
            state_ = reading::FILE;
        }
    }

    void file(const reading_token& t) {
        if (t.is(meaning::MEMORY_OPTION)) {
            // It comes before the file.
        } else if (t.is(meaning::OPTION)) {
            arguments(t, reading::FILE);
        } else if (opens_body(t)) {
            enter_body();
        } else if (!known_type_ && (is_file_type(t) || has_body(t))) {
            // Out of step: what stood in the type's place was the id.
            take_type(t);
        } else if (!is_name(t) || starts_statement(t)) {
            start(t);
        } else {
            add(t, false);
            state_ = reading::START;
        }
    }

    // An option's expressions, separated by commas; then back to `after`.
    void arguments(const reading_token& option, reading after) {
        const language::word* w = language::find_word(option.text);
        arguments_left_ = w ? w->arguments : 0;
        after_arguments_ = after;
        argument_parens_ = 0;
        have_operand_ = false;
        operator_pending_ = false;
        state_ = arguments_left_ > 0 ? reading::ARGUMENTS : after;
    }

    void argument(const reading_token& t) {
        const bool word = t.kind() == scan_token_kind::WORD && !opens_body(t) && !closes_body(t) &&
                          !starts_statement(t);
        if (argument_parens_ > 0) {
            if (t.kind() == scan_token_kind::WORD) {
                argument_parens_ += static_cast<long>(t.opening()) - static_cast<long>(t.closing());
            }
            return;
        }
        if (word && (!have_operand_ || operator_pending_ || is_operator(t.first()))) {
            argument_parens_ = std::max(0L, static_cast<long>(t.opening()) -
                                                static_cast<long>(t.closing()));
            have_operand_ = true;
            operator_pending_ = is_operator(t.last());
            return;
        }
        if (have_operand_ && t.kind() == scan_token_kind::PUNCT && t.text == "," &&
            arguments_left_ > 1) {
            --arguments_left_;
            have_operand_ = false;
            return;
        }
        state_ = after_arguments_;
        read(t);
    }

    void enter_body() {
        depth_ = 1;
        state_ = reading::BODY;
    }

    void add(const reading_token& t, bool included) {
        if (!t.text.empty() && !t.too_long()) add_(t.text, included, t.serial);
    }

    add_name add_;
    reading state_ = reading::START;
    std::size_t depth_ = 0;
    long parens_ = 0;
    bool call_ = false;
    bool call_ended_ = false;
    bool macro_name_ = false;
    bool operator_pending_ = false;
    bool known_type_ = false;
    reading after_arguments_ = reading::START;
    std::size_t arguments_left_ = 0;
    long argument_parens_ = 0;
    bool have_operand_ = false;
};

}  // namespace

// A string without these reads the same to both compilers: its text as it
// stands. windres's lexer never sees a NUL byte or a carriage return.
constexpr std::string_view decoded_otherwise("\\\"\0\r", 4);

struct scan_statements::readings {
    explicit readings(add_fn add_name)
        : add(std::move(add_name)),
          rc([this](std::string_view name, bool included, std::size_t serial) {
              given(name, included, serial);
          }),
          windres([this](std::string_view name, bool included, std::size_t serial) {
              given(name, included, serial);
          }) {}

    // One token for both readings but where they differ, so that nothing
    // is copied for most tokens.
    void token(const scan_token& t) {
        const std::size_t serial = serials++;
        // Most of a large script is bodies (an RCDATA block of numbers):
        // a token that neither opens nor closes one changes nothing there.
        const bool bodies = rc.in_body() && windres.in_body() && !joining;
        if (bodies && t.kind == scan_token_kind::PUNCT && t.text == ",") return;
        reading_token both{&t, t.text, meaning::NAME, false, serial};
        meaning windres_means = meaning::NAME;
        if (t.kind == scan_token_kind::WORD) {
            const language::word* w = language::find_word(t.text);
            if (bodies && !(w && (language::opens_body('\0', w->rc) ||
                                  language::closes_body('\0', w->rc)))) {
                return;
            }
            if (w) {
                both.means = w->rc;
                both.numbered_type = w->numbered_type;
                windres_means = w->name == t.text ? w->windres : meaning::NAME;
            }
        } else if (t.kind == scan_token_kind::STRING &&
                   t.text.find_first_of(decoded_otherwise) != std::string_view::npos) {
            rc_text = language::rc_string(t.text);
            // From its opening quote: a string cut short by its line's end
            // has no closing one.
            std::string seen = "\"";
            for (char c : t.text) {
                if (c != '\0' && c != '\r') seen += c;
            }
            windres_text = language::windres_string(seen);
            both.text = rc_text;
            rc.read(both);
            both.text = windres_text;
            join_for_windres(both);
            return;
        }
        rc.read(both);
        both.means = windres_means;
        join_for_windres(both);
    }

    void finish() { flush_windres(); }

    // windres's lexer makes one string of strings with only blanks between
    // them, so its reading takes a string when the next token shows that
    // it ends.
    void join_for_windres(const reading_token& t) {
        if (t.kind() == scan_token_kind::STRING) {
            if (joining) {
                const std::size_t room = longest_name - std::min(longest_name, joined.size());
                joined_source.too_long = joined_source.too_long || t.too_long() || t.text.size() > room;
                joined.append(t.text.substr(0, room));
            } else {
                joining = true;
                joined.assign(t.text);
                joined_source = *t.source;
                joined_serial = t.serial;
            }
            return;
        }
        flush_windres();
        windres.read(t);
    }

    void flush_windres() {
        if (!joining) return;
        joining = false;
        windres.read(reading_token{&joined_source, joined, meaning::NAME, false, joined_serial});
    }

    // A name both readings give from one token goes once.
    void given(std::string_view name, bool included, std::size_t serial) {
        for (const recent_name& r : recent) {
            if (r.serial == serial && r.included == included && r.name == name) return;
        }
        recent_name& slot = recent[next_recent++ % recent.size()];
        slot.serial = serial;
        slot.included = included;
        slot.name.assign(name);
        add(name, included);
    }

    struct recent_name {
        std::size_t serial = static_cast<std::size_t>(-1);
        bool included = false;
        std::string name;
    };

    add_fn add;
    std::size_t serials = 0;
    std::string rc_text;
    std::string windres_text;
    bool joining = false;
    std::string joined;
    scan_token joined_source{};
    std::size_t joined_serial = 0;
    std::array<recent_name, 4> recent;
    std::size_t next_recent = 0;
    statement_reader rc;
    statement_reader windres;
};

scan_statements::scan_statements(add_fn add) : readings_(std::make_unique<readings>(std::move(add))) {}

scan_statements::~scan_statements() = default;

void scan_statements::token(const scan_token& t) { readings_->token(t); }

void scan_statements::finish() { readings_->finish(); }

}  // namespace resweld
