#include "script_deps.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "directory_listings.h"
#include "fold.h"
#include "failure.h"
#include "platform.h"
#include "utf16.h"

namespace resweld {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool is_identifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What joins the operands of an id written as an expression.
bool is_operator(char c) {
    return c == '+' || c == '-' || c == '|' || c == '*' || c == '/' || c == '&' || c == '^' ||
           c == '%' || c == '~';
}

bool ends_word(char c) {
    return is_blank(c) || c == '\n' || c == '"' || c == ',' || c == '{' || c == '}';
}

// Longer than any file name a system takes (32,767 UTF-16 units on
// Windows, each at most three bytes of UTF-8): such a word or string still
// counts as one, but names no file, and no more of it is kept.
constexpr std::size_t longest_name = 3 * 32767;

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

enum class token_kind { WORD, STRING, PUNCT };

// One token, as the statement reader sees it; its text lives only until
// the next one.
struct token {
    token_kind kind;
    std::string_view text;
    bool too_long;
    // No token came before it on its line.
    bool first_on_line;
    // In a word: how many "(" and ")" it holds.
    std::size_t opening;
    std::size_t closing;

    char first() const { return text.empty() ? '\0' : text.front(); }
    char last() const { return text.empty() ? '\0' : text.back(); }
};

bool is_word(const token& t, std::string_view folded) {
    return t.kind == token_kind::WORD && fold_equals(t.text, folded);
}

// No keyword is longer than "characteristics".
constexpr std::size_t longest_keyword = 15;

bool is_any_word(const token& t, std::initializer_list<std::string_view> folded) {
    if (t.kind != token_kind::WORD || t.text.size() > longest_keyword) return false;
    for (std::string_view w : folded) {
        if (fold_equals(t.text, w)) return true;
    }
    return false;
}

bool opens(const token& t) {
    return (t.kind == token_kind::PUNCT && t.text == "{") || is_word(t, "begin");
}

bool closes(const token& t) {
    return (t.kind == token_kind::PUNCT && t.text == "}") || is_word(t, "end");
}

// A word or string that can stand for a resource id, type or file.
bool is_name(const token& t) {
    return t.kind == token_kind::STRING || (t.kind == token_kind::WORD && !opens(t) && !closes(t));
}

// LANGUAGE, VERSION and CHARACTERISTICS take the rest of their line.
bool is_line_statement(const token& t) {
    return is_any_word(t, {"language", "version", "characteristics"});
}

// Words that begin a statement of their own, never a type or a file.
bool starts_statement(const token& t) {
    return is_line_statement(t) || is_any_word(t, {"rcinclude", "stringtable"});
}

bool is_memory_option(const token& t) {
    return is_any_word(t, {"preload", "loadoncall", "fixed", "moveable", "discardable", "pure",
                           "impure", "shared", "nonshared"});
}

// Types whose statement always has a body, after options of its own.
bool has_body(const token& t) {
    return is_any_word(t, {"dialog", "dialogex", "menu", "menuex", "accelerators", "versioninfo",
                           "toolbar", "designinfo"});
}

// The types of statements that name a file, and the names windows.h gives
// the numbered ones.
bool is_file_type(const token& t) {
    return is_any_word(t, {"icon", "bitmap", "cursor", "font", "html", "messagetable", "rcdata",
                           "dlginclude", "anicursor", "aniicon", "plugplay", "vxd", "rt_manifest",
                           "rt_rcdata", "rt_html", "rt_icon", "rt_bitmap", "rt_cursor", "rt_font",
                           "rt_messagetable", "rt_anicursor", "rt_aniicon"});
}

// An identifier standing alone, that a "(" after it would make a macro call.
bool is_macro_name(const token& t) {
    return t.kind == token_kind::WORD && !t.text.empty() && !is_digit(t.first()) &&
           std::all_of(t.text.begin(), t.text.end(), is_identifier);
}

// Reads statements a token at a time, holding no token: what it keeps is
// where it is and the names found.
class statement_reader {
public:
    explicit statement_reader(std::function<void(std::string_view, bool)> add) : add_(std::move(add)) {}

    void read(const token& t) {
        switch (state_) {
            case reading::START:
                start(t);
                break;
            case reading::RCINCLUDE:
                state_ = reading::START;
                if (is_name(t)) {
                    add(t, true);
                } else {
                    start(t);
                }
                break;
            case reading::REST_OF_LINE:
                if (t.first_on_line) {
                    state_ = after_line_;
                    read(t);
                }
                break;
            case reading::TO_BODY:
                if (opens(t)) enter_body();
                break;
            case reading::BODY:
                if (opens(t)) {
                    ++depth_;
                } else if (closes(t) && --depth_ == 0) {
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

private:
    enum class reading { START, RCINCLUDE, REST_OF_LINE, TO_BODY, BODY, ID_GROUP, AFTER_ID, FILE };

    void start(const token& t) {
        state_ = reading::START;
        if (opens(t)) {
            enter_body();
        } else if (!is_name(t)) {
            // A stray "END", "," or "}" stands for nothing.
        } else if (is_word(t, "rcinclude")) {
            state_ = reading::RCINCLUDE;
        } else if (is_line_statement(t)) {
            rest_of_line(reading::START);
        } else if (is_word(t, "stringtable")) {
            state_ = reading::TO_BODY;
        } else {
            parens_ = 0;
            call_ = t.kind == token_kind::WORD && is_identifier(t.first()) && !is_digit(t.first()) &&
                    t.opening > 0;
            macro_name_ = is_macro_name(t);
            continue_id(t);
        }
    }

    // One more token of the id: an operand, an operator, or part of a group
    // in parentheses.
    void continue_id(const token& t) {
        if (t.kind == token_kind::WORD) {
            parens_ += static_cast<long>(t.opening) - static_cast<long>(t.closing);
        }
        if (parens_ > 0) {
            state_ = reading::ID_GROUP;
            return;
        }
        parens_ = 0;
        call_ended_ = call_ && t.closing > 0;
        operator_pending_ = t.kind == token_kind::WORD && is_operator(t.last());
        state_ = reading::AFTER_ID;
    }

    void after_id(const token& t) {
        const bool joined = t.kind == token_kind::WORD && (operator_pending_ || is_operator(t.first()));
        if (joined) {
            call_ = false;
            macro_name_ = false;
            continue_id(t);
        } else if (t.kind == token_kind::WORD && t.first() == '(' && macro_name_) {
            call_ = true;
            macro_name_ = false;
            continue_id(t);
        } else if (call_ended_ && t.first_on_line) {
            // A macro call that ends its line is a statement of its own.
            start(t);
        } else if (!is_name(t) || starts_statement(t)) {
            start(t);
        } else if (t.first_on_line && !is_file_type(t) && !has_body(t)) {
            // An id alone on its line with no type keyword after it: more
            // likely a macro that stands for a statement; start again here.
            start(t);
        } else {
            take_type(t);
        }
    }

    void take_type(const token& t) {
        if (has_body(t)) {
            state_ = reading::TO_BODY;
        } else {
            known_type_ = is_file_type(t);
            state_ = reading::FILE;
        }
    }

    void file(const token& t) {
        if (is_memory_option(t)) {
            // It comes before the file.
        } else if (is_line_statement(t)) {
            rest_of_line(reading::FILE);
        } else if (opens(t)) {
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

    void enter_body() {
        depth_ = 1;
        state_ = reading::BODY;
    }

    void rest_of_line(reading after) {
        after_line_ = after;
        state_ = reading::REST_OF_LINE;
    }

    void add(const token& t, bool included) {
        if (!t.text.empty() && !t.too_long) add_(t.text, included);
    }

    std::function<void(std::string_view, bool)> add_;
    reading state_ = reading::START;
    reading after_line_ = reading::START;
    std::size_t depth_ = 0;
    long parens_ = 0;
    bool call_ = false;
    bool call_ended_ = false;
    bool macro_name_ = false;
    bool operator_pending_ = false;
    bool known_type_ = false;
};

}  // namespace

// The stages, each a character at a time: the text's encoding, the
// spliced lines, the comments, the tokens, the statements.
struct script_scanner::state {
    explicit state(std::function<void(std::string_view, bool)> each = nullptr)
        : each_name(std::move(each)),
          reader([this](std::string_view name, bool included) { add_statement(name, included); }) {}

    // Each name is kept once: memory goes with the names, not the text.
    void add_statement(std::string_view name, bool included) {
        if (each_name) {
            each_name(name, included);
        } else if (seen_statements.emplace(std::string(name), included).second) {
            statements.push_back({std::string(name), included});
        }
    }

    void byte(char b) {
        switch (encoding) {
            case text_encoding::UNKNOWN:
                detect(b);
                break;
            case text_encoding::UTF8:
                splice(b);
                break;
            case text_encoding::UTF16:
                utf16.byte(static_cast<unsigned char>(b), [this](char32_t c) { code_point(c); });
                break;
        }
    }

    std::vector<script_reference> finish() {
        if (encoding == text_encoding::UNKNOWN) {
            encoding = text_encoding::UTF8;
            for (char c : head) splice(c);
        }
        if (encoding == text_encoding::UTF16) utf16.finish([this](char32_t c) { code_point(c); });
        if (splicing == spliced::BACKSLASH) uncomment('\\');
        if (splicing == spliced::BACKSLASH_CR) {
            uncomment('\\');
            uncomment('\r');
        }
        if (commenting == commented::SLASH) lex('/');
        switch (lexing) {
            case lexed::BETWEEN:
                break;
            case lexed::WORD:
                emit(token_kind::WORD);
                break;
            case lexed::STRING_BACKSLASH:
                append('\\');
                emit(token_kind::STRING);
                break;
            case lexed::STRING:
            case lexed::STRING_QUOTE:
                emit(token_kind::STRING);
                break;
            case lexed::DIRECTIVE:
                directive();
                break;
        }
        std::vector<script_reference> names = std::move(includes);
        for (script_reference& r : statements) {
            if (!r.included || seen_includes.count(r.name) == 0) names.push_back(std::move(r));
        }
        return names;
    }

    // A byte-order mark is no text; the one of UTF-16 says how to read the rest.
    void detect(char b) {
        head += b;
        static const std::string utf8_mark = "\xEF\xBB\xBF";
        if (utf8_mark.compare(0, head.size(), head) == 0) {
            if (head.size() == utf8_mark.size()) {
                encoding = text_encoding::UTF8;
                head.clear();
            }
            return;
        }
        if (head.size() == 1 && (head == "\xFF" || head == "\xFE")) return;
        if (head == "\xFF\xFE" || head == "\xFE\xFF") {
            encoding = text_encoding::UTF16;
            utf16 = utf16_decoder(head[0] == '\xFF');
            head.clear();
            return;
        }
        encoding = text_encoding::UTF8;
        std::string bytes;
        bytes.swap(head);
        for (char c : bytes) splice(c);
    }

    void code_point(char32_t c) {
        utf8_bytes(c, [this](char b) { splice(b); });
    }

    // Both preprocessors the tools use join a line ending in a backslash to
    // the next before anything else.
    void splice(char c) {
        switch (splicing) {
            case spliced::NONE:
                if (c == '\\') {
                    splicing = spliced::BACKSLASH;
                } else {
                    uncomment(c);
                }
                break;
            case spliced::BACKSLASH:
                if (c == '\n') {
                    splicing = spliced::NONE;
                } else if (c == '\r') {
                    splicing = spliced::BACKSLASH_CR;
                } else if (c == '\\') {
                    uncomment('\\');
                } else {
                    splicing = spliced::NONE;
                    uncomment('\\');
                    uncomment(c);
                }
                break;
            case spliced::BACKSLASH_CR:
                splicing = spliced::NONE;
                if (c != '\n') {
                    uncomment('\\');
                    uncomment('\r');
                    splice(c);
                }
                break;
        }
    }

    // Each comment becomes one blank. Strings are stepped over, so that "//"
    // in a file name is no comment; a string ends at its quote or the line's
    // end.
    void uncomment(char c) {
        switch (commenting) {
            case commented::CODE:
                if (c == '/') {
                    commenting = commented::SLASH;
                } else {
                    if (c == '"') commenting = commented::STRING;
                    lex(c);
                }
                break;
            case commented::SLASH:
                if (c == '/' || c == '*') {
                    commenting = c == '/' ? commented::LINE : commented::BLOCK;
                    lex(' ');
                } else {
                    commenting = commented::CODE;
                    lex('/');
                    uncomment(c);
                }
                break;
            case commented::STRING:
                if (c == '\\') {
                    commenting = commented::STRING_BACKSLASH;
                } else if (c == '"' || c == '\n') {
                    commenting = commented::CODE;
                }
                lex(c);
                break;
            case commented::STRING_BACKSLASH:
                commenting = c == '\n' ? commented::CODE : commented::STRING;
                lex(c);
                break;
            case commented::LINE:
                if (c == '\n') {
                    commenting = commented::CODE;
                    lex(c);
                }
                break;
            case commented::BLOCK:
                if (c == '*') commenting = commented::BLOCK_STAR;
                break;
            case commented::BLOCK_STAR:
                commenting = c == '/' ? commented::CODE : c == '*' ? commented::BLOCK_STAR
                                                                   : commented::BLOCK;
                break;
        }
    }

    void lex(char c) {
        switch (lexing) {
            case lexed::BETWEEN:
                if (c == '\n') {
                    line_start = true;
                    new_line = true;
                } else if (is_blank(c)) {
                } else if (c == '#' && line_start) {
                    lexing = lexed::DIRECTIVE;
                    begin_text();
                    append(c);
                } else {
                    line_start = false;
                    begin_text();
                    if (c == '"') {
                        lexing = lexed::STRING;
                    } else if (c == ',' || c == '{' || c == '}') {
                        append(c);
                        emit(token_kind::PUNCT);
                    } else {
                        lexing = lexed::WORD;
                        append(c);
                    }
                }
                break;
            case lexed::WORD:
                if (!ends_word(c)) {
                    append(c);
                } else if (c == '"' && (text == "L" || text == "l")) {
                    begin_text();
                    lexing = lexed::STRING;
                } else {
                    emit(token_kind::WORD);
                    lex(c);
                }
                break;
            case lexed::STRING:
                if (c == '\n') {
                    emit(token_kind::STRING);
                    lex(c);
                } else if (c == '\\') {
                    lexing = lexed::STRING_BACKSLASH;
                } else if (c == '"') {
                    lexing = lexed::STRING_QUOTE;
                } else {
                    append(c);
                }
                break;
            case lexed::STRING_BACKSLASH:
                lexing = lexed::STRING;
                if (c == '\\' || c == '"') {
                    append(c);
                } else {
                    append('\\');
                    lex(c);
                }
                break;
            case lexed::STRING_QUOTE:
                if (c == '"') {
                    append(c);
                    lexing = lexed::STRING;
                } else {
                    emit(token_kind::STRING);
                    lex(c);
                }
                break;
            case lexed::DIRECTIVE:
                if (c == '\n') {
                    directive();
                    lex(c);
                } else {
                    append(c);
                }
                break;
        }
    }

    void begin_text() {
        text.clear();
        too_long = false;
        opening = 0;
        closing = 0;
    }

    void append(char c) {
        if (c == '(') ++opening;
        if (c == ')') ++closing;
        if (text.size() < longest_name) {
            text += c;
        } else {
            too_long = true;
        }
    }

    void emit(token_kind kind) {
        lexing = lexed::BETWEEN;
        const bool word = kind == token_kind::WORD;
        reader.read(token{kind, text, too_long, new_line, word ? opening : 0, word ? closing : 0});
        new_line = false;
    }

    void directive() {
        lexing = lexed::BETWEEN;
        if (too_long) return;
        if (std::optional<std::string> name = included_name(text)) {
            if (name->empty()) return;
            if (each_name) {
                each_name(*name, true);
            } else if (seen_includes.insert(*name).second) {
                includes.push_back({std::move(*name), true});
            }
        }
    }

    enum class text_encoding { UNKNOWN, UTF8, UTF16 };
    enum class spliced { NONE, BACKSLASH, BACKSLASH_CR };
    enum class commented { CODE, SLASH, STRING, STRING_BACKSLASH, LINE, BLOCK, BLOCK_STAR };
    enum class lexed { BETWEEN, WORD, STRING, STRING_BACKSLASH, STRING_QUOTE, DIRECTIVE };

    text_encoding encoding = text_encoding::UNKNOWN;
    std::string head;
    utf16_decoder utf16;
    spliced splicing = spliced::NONE;
    commented commenting = commented::CODE;
    lexed lexing = lexed::BETWEEN;
    bool line_start = true;
    bool new_line = true;
    std::string text;
    bool too_long = false;
    std::size_t opening = 0;
    std::size_t closing = 0;
    std::vector<script_reference> includes;
    std::vector<script_reference> statements;
    std::set<std::string> seen_includes;
    std::set<std::pair<std::string, bool>> seen_statements;
    std::function<void(std::string_view, bool)> each_name;
    statement_reader reader;
};

script_scanner::script_scanner() : state_(std::make_unique<state>()) {}

script_scanner::script_scanner(std::function<void(std::string_view, bool)> each_name)
    : state_(std::make_unique<state>(std::move(each_name))) {}

script_scanner::~script_scanner() = default;

void script_scanner::feed(std::string_view part) {
    for (char b : part) state_->byte(b);
}

std::vector<script_reference> script_scanner::finish() { return state_->finish(); }

namespace {

// The text of a script or header, if it can be read; one this large is no
// script, and only its start is looked at.
constexpr std::size_t script_read_limit = 64 * 1024 * 1024;

// The look-ups kept, counted with about what an entry of the table costs
// besides its names: a script of ever new names then needs no more.
constexpr std::size_t looked_up_bytes_limit = 16 * 1024 * 1024;
constexpr std::size_t looked_up_entry_bytes = 96;

class disk_script_files : public script_files {
public:
    bool exists(const std::string& name) override { return identify(name).has_value(); }

    std::optional<std::string> identify(const std::string& name) override {
        if (!listings_.may_exist(name)) return std::nullopt;
        const std::optional<platform::file_identity> id = platform::identify_file(name);
        if (!id) return std::nullopt;
        return std::to_string(id->volume) + ":" + std::to_string(id->index);
    }

    // A file that cannot be read brings in nothing; the resource compiler
    // will say what is wrong with it.
    std::optional<std::string> read(const std::string& name) override {
        try {
            return platform::disk().read_prefix(name, script_read_limit);
        } catch (const failure&) {
            return std::nullopt;
        }
    }

    // In blocks, so that a large script is never held whole.
    bool read_in_parts(const std::string& name,
                       const std::function<void(std::string_view)>& part) override {
        try {
            std::unique_ptr<platform::input_file> file = platform::open_input(name);
            std::unique_ptr<char[]> block(new char[block_size]);
            for (std::size_t total = 0; total < script_read_limit;) {
                const std::size_t n =
                    file->read(block.get(), std::min(block_size, script_read_limit - total));
                if (n == 0) break;
                part(std::string_view(block.get(), n));
                total += n;
            }
            return true;
        } catch (const failure&) {
            return false;
        }
    }

private:
    static constexpr std::size_t block_size = 64 * 1024;
    // Taken once per scan: a file made in a listed directory meanwhile is
    // seen by the next run.
    directory_listings listings_;
};

// Where a name may find a file: beside the file that names it (where the
// preprocessor looks first), as it stands (where windres looks first), and
// in the script's own directory (where both look next).
std::vector<std::string> candidates(const std::string& name, const std::string& naming_directory,
                                    const std::string& script_directory) {
    if (platform::is_absolute(name)) return {name};
    std::vector<std::string> names;
    for (const std::string* directory : {&naming_directory, &script_directory}) {
        if (!directory->empty()) names.push_back(*directory + name);
        if (directory == &naming_directory) names.push_back(name);
    }
    std::vector<std::string> once;
    for (std::string& n : names) {
        if (std::find(once.begin(), once.end(), n) == once.end()) once.push_back(std::move(n));
    }
    return once;
}

}  // namespace

std::optional<std::int64_t> dependency_stamp(const std::string& name) {
    try {
        return platform::file_stamp(name);
    } catch (const failure&) {
        return std::nullopt;
    }
}

std::vector<script_reference> scan_script(std::string_view text) {
    script_scanner scanner;
    scanner.feed(text);
    return scanner.finish();
}

std::vector<std::string> script_dependencies(const std::string& script, script_files& files) {
    struct pending {
        std::string file;
        std::size_t depth;
    };
    // What each name found, so that no name is looked up twice; past the
    // bound a name is looked up again instead of kept.
    std::unordered_map<std::string, std::optional<std::string>> looked_up;
    std::size_t kept_bytes = 0;
    auto identify = [&](const std::string& name) -> std::optional<std::string> {
        auto known = looked_up.find(name);
        if (known != looked_up.end()) return known->second;
        std::optional<std::string> id = files.identify(name);
        if (kept_bytes < looked_up_bytes_limit) {
            kept_bytes += name.size() + (id ? id->size() : 0) + looked_up_entry_bytes;
            looked_up.emplace(name, id);
        }
        return id;
    };
    std::vector<std::string> found;
    // Files by identity: those listed (and the script), those read or to be.
    std::set<std::string> listed;
    std::set<std::string> queued;
    const std::string script_id = identify(script).value_or(script);
    listed.insert(script_id);
    queued.insert(script_id);
    const std::string script_directory = platform::directory_part(script);
    // Breadth first, so that each file is read at the least depth it has.
    std::deque<pending> to_read{{script, 0}};
    for (std::size_t reads = 0; !to_read.empty() && reads < included_files_limit; ++reads) {
        const pending next = std::move(to_read.front());
        to_read.pop_front();
        const std::string directory = platform::directory_part(next.file);
        // Each name is taken as it is found, so that the scanner holds none.
        script_scanner scanner([&](std::string_view reference, bool included) {
            // The system would take the name as cut at a NUL and find another file.
            if (reference.find('\0') != std::string_view::npos) return;
            for (const std::string& name :
                 candidates(std::string(reference), directory, script_directory)) {
                const std::optional<std::string> id = identify(name);
                if (!id) continue;
                if (listed.insert(*id).second) found.push_back(name);
                if (included && next.depth + 1 < include_depth_limit &&
                    queued.insert(*id).second) {
                    to_read.push_back({name, next.depth + 1});
                }
            }
        });
        if (files.read_in_parts(next.file, [&](std::string_view part) { scanner.feed(part); })) {
            scanner.finish();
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
