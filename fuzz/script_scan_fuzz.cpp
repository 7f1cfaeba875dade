// Feeds arbitrary texts to the resource-script scanner and checks it
// against a small model of the rules written apart from it, whole and in
// parts of any size; walks sets of scripts that include each other; and
// scans scripts generated from the input (plain, after a byte-order mark,
// or in UTF-16), whose every name must be found. The first byte picks the
// mode.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "script_deps.h"

namespace {

using resweld::script_reference;

// ---- The model: the rules one phase at a time, over whole lines. ----

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One pass: a backslash that a removal brings before a line end stays.
std::string model_splice(std::string s) {
    std::size_t from = 0;
    for (;;) {
        std::size_t lf = s.find("\\\n", from);
        std::size_t crlf = s.find("\\\r\n", from);
        if (lf == std::string::npos && crlf == std::string::npos) return s;
        from = std::min(lf, crlf);
        s.erase(from, crlf < lf ? 3 : 2);
    }
}

std::string model_uncomment(const std::string& s) {
    enum { CODE, STR, LINE, BLOCK } mode = CODE;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        const bool has_next = i + 1 < s.size();
        switch (mode) {
            case CODE:
                if (c == '/' && has_next && next == '/') {
                    out += ' ';
                    mode = LINE;
                    ++i;
                } else if (c == '/' && has_next && next == '*') {
                    out += ' ';
                    mode = BLOCK;
                    ++i;
                } else {
                    out += c;
                    if (c == '"') mode = STR;
                }
                break;
            case STR:
                out += c;
                if (c == '\\' && has_next && next != '\n') {
                    out += next;
                    ++i;
                } else if (c == '"' || c == '\n') {
                    mode = CODE;
                }
                break;
            case LINE:
                if (c == '\n') {
                    out += c;
                    mode = CODE;
                }
                break;
            case BLOCK:
                if (c == '*' && has_next && next == '/') {
                    mode = CODE;
                    ++i;
                }
                break;
        }
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> lines(1);
    for (char c : s) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

struct model_token {
    int kind;  // 0 word, 1 string, 2 punctuation
    // A string as rc reads it.
    std::string text;
    std::size_t line;
    // A string's text between its quotes, as written.
    std::string raw;
    // The token whose reading gives this one's names (for windres's
    // strings joined, the one after them).
    std::size_t arrival = 0;
    // The line it ends on (for windres's strings joined, the last one's).
    std::size_t last_line = line;
};

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xC0 && b <= 0xDE && b != 0xD7) c = static_cast<char>(b + 0x20);
    }
    return s;
}

// A string from the quote at line[k]; k ends past it, `raw` is what
// stands between its quotes.
std::string model_string(const std::string& line, std::size_t& k, std::string& raw) {
    std::string v;
    const std::size_t from = k + 1;
    raw.clear();
    for (++k; k < line.size();) {
        if (line[k] == '\\' && k + 1 < line.size() && (line[k + 1] == '\\' || line[k + 1] == '"')) {
            v += line[k + 1];
            k += 2;
        } else if (line[k] == '"' && k + 1 < line.size() && line[k + 1] == '"') {
            v += '"';
            k += 2;
        } else if (line[k] == '"') {
            raw = line.substr(from, k - from);
            ++k;
            return v;
        } else {
            v += line[k++];
        }
    }
    raw = line.substr(from);
    return v;
}

// A string's text as windres decodes it: C's escapes, but \a is a
// backspace and \x takes two digits at most; "" a quote; the name ends at
// a NUL.
std::string model_windres_string(const std::string& written) {
    // windres's lexer drops NUL bytes and carriage returns as it reads.
    std::string raw;
    for (char c : written) {
        if (c != '\0' && c != '\r') raw += c;
    }
    std::string v;
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t k = 0; k < raw.size();) {
        const char c = raw[k];
        if (c == '"') {
            v += '"';
            k += 2;
            continue;
        }
        if (c != '\\' || k + 1 == raw.size()) {
            if (c != '\\') v += c;
            ++k;
            continue;
        }
        const char e = raw[k + 1];
        k += 2;
        const std::string simple = "\"abfnrtv\\";
        const std::string meant = "\"\b\b\f\n\r\t\v\\";
        if (simple.find(e) != std::string::npos) {
            v += meant[simple.find(e)];
        } else if (e == 'x' || e == 'X') {
            int n = 0;
            for (int d = 0; d < 2 && k < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[k])); ++d, ++k) {
                n = n * 16 + (std::isdigit(static_cast<unsigned char>(raw[k])) ? raw[k] - '0' : (raw[k] | 0x20) - 'a' + 10);
            }
            v += static_cast<char>(n);
        } else if (octal(e)) {
            int n = e - '0';
            for (int d = 1; d < 3 && k < raw.size() && octal(raw[k]); ++d, ++k) n = n * 8 + (raw[k] - '0');
            v += static_cast<char>(n);
        } else {
            v += '\\';
            v += e;
        }
    }
    const std::size_t nul = v.find('\0');
    return nul == std::string::npos ? v : v.substr(0, nul);
}

void model_line(const std::string& line, std::size_t number, std::vector<model_token>& tokens,
                std::vector<script_reference>& includes) {
    std::size_t k = 0;
    while (k < line.size() && blank(line[k])) ++k;
    if (k < line.size() && line[k] == '#') {
        ++k;
        while (k < line.size() && blank(line[k])) ++k;
        std::string word;
        while (k < line.size() && (std::isalnum(static_cast<unsigned char>(line[k])) || line[k] == '_') &&
               static_cast<unsigned char>(line[k]) < 0x80) {
            word += line[k++];
        }
        if (word != "include") return;
        while (k < line.size() && blank(line[k])) ++k;
        if (k == line.size()) return;
        char close = line[k] == '"' ? '"' : line[k] == '<' ? '>' : '\0';
        if (close == '\0') return;
        std::size_t end = line.find(close, k + 1);
        if (end == std::string::npos) return;
        if (end > k + 1) includes.push_back({line.substr(k + 1, end - k - 1), true});
        return;
    }
    const std::string stops = std::string(" \t\r\v\f\",{}");
    while (k < line.size()) {
        const char c = line[k];
        if (blank(c)) {
            ++k;
        } else if (c == '"') {
            std::string raw;
            std::string text = model_string(line, k, raw);
            tokens.push_back({1, std::move(text), number, std::move(raw)});
        } else if (c == ',' || c == '{' || c == '}') {
            tokens.push_back({2, std::string(1, c), number, {}});
            ++k;
        } else {
            std::size_t end = line.find_first_of(stops, k);
            if (end == std::string::npos) end = line.size();
            std::string word = line.substr(k, end - k);
            k = end;
            if ((word == "L" || word == "l") && k < line.size() && line[k] == '"') {
                std::string raw;
                std::string text = model_string(line, k, raw);
                tokens.push_back({1, std::move(text), number, std::move(raw)});
            } else {
                tokens.push_back({0, word, number, {}});
            }
        }
    }
}

constexpr std::size_t model_longest = 3 * 32767;

bool model_operator(char c) { return std::string("+-|*/&^%~").find(c) != std::string::npos && c != '\0'; }
bool model_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80; }

// One reading of the statements: windres's (keywords in capitals only, its
// own memory options and types) or rc's (in any case).
struct model_parser {
    const std::vector<model_token>& t;
    bool windres;
    // Each name with the token whose reading gave it.
    std::vector<std::pair<std::size_t, script_reference>> statements;

    static std::string upper(std::string s) {
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return s;
    }
    bool in(std::size_t i, const std::set<std::string>& set) const {
        if (i >= t.size() || t[i].kind != 0) return false;
        const std::string l = lower(t[i].text);
        return set.count(l) != 0 && (!windres || upper(l) == t[i].text);
    }
    bool word(std::size_t i, const std::set<std::string>& set) const { return in(i, set); }
    bool is_word(std::size_t i) const { return i < t.size() && t[i].kind == 0; }
    bool open(std::size_t i) const {
        return i < t.size() && ((t[i].kind == 2 && t[i].text == "{") || word(i, {"begin"}));
    }
    bool close(std::size_t i) const {
        return i < t.size() && ((t[i].kind == 2 && t[i].text == "}") || word(i, {"end"}));
    }
    bool name(std::size_t i) const {
        return i < t.size() && (t[i].kind == 1 || (t[i].kind == 0 && !open(i) && !close(i)));
    }
    std::size_t arguments(std::size_t i) const {
        return word(i, {"language"}) ? 2 : word(i, {"version", "characteristics"}) ? 1 : 0;
    }
    bool option_word(std::size_t i) const { return arguments(i) > 0; }
    bool include_word(std::size_t i) const { return !windres && word(i, {"rcinclude"}); }
    bool statement_word(std::size_t i) const {
        return option_word(i) || include_word(i) || word(i, {"stringtable"});
    }
    bool body_word(std::size_t i) const {
        return word(i, {"dialog", "dialogex", "menu", "menuex", "accelerators", "versioninfo",
                        "toolbar"}) ||
               (!windres && word(i, {"designinfo"}));
    }
    bool file_type(std::size_t i) const {
        static const std::set<std::string> numbered = {
            "rt_manifest", "rt_rcdata", "rt_html", "rt_icon", "rt_bitmap", "rt_cursor", "rt_font",
            "rt_messagetable", "rt_anicursor", "rt_aniicon"};
        return word(i, {"icon", "bitmap", "cursor", "font", "html", "messagetable", "rcdata",
                        "dlginclude", "dlginit", "manifest", "anicursor", "aniicon", "plugplay",
                        "vxd"}) ||
               (is_word(i) && numbered.count(lower(t[i].text)) != 0);
    }
    bool memory_word(std::size_t i) const {
        return word(i, {"preload", "loadoncall", "fixed", "moveable", "discardable", "pure",
                        "impure"}) ||
               (!windres && word(i, {"shared", "nonshared"}));
    }
    long count(std::size_t i, char c) const {
        return is_word(i) ? static_cast<long>(std::count(t[i].text.begin(), t[i].text.end(), c)) : 0;
    }
    char first(std::size_t i) const { return t[i].text.empty() ? '\0' : t[i].text.front(); }
    char last(std::size_t i) const { return t[i].text.empty() ? '\0' : t[i].text.back(); }
    bool macro_name(std::size_t i) const {
        return is_word(i) && !t[i].text.empty() && !std::isdigit(static_cast<unsigned char>(first(i))) &&
               std::all_of(t[i].text.begin(), t[i].text.end(), [](char c) { return model_ident(c) || c == '_'; });
    }
    // Past an option's expressions, separated by commas.
    std::size_t skip_arguments(std::size_t i) const {
        std::size_t left = arguments(i);
        std::size_t k = i + 1;
        bool have = false, pending = false;
        long parens = 0;
        while (k < t.size()) {
            if (parens > 0) {
                parens += count(k, '(') - count(k, ')');
                ++k;
                continue;
            }
            const bool w = is_word(k) && !open(k) && !close(k) && !statement_word(k);
            if (w && (!have || pending || model_operator(first(k)))) {
                parens = std::max(0L, count(k, '(') - count(k, ')'));
                have = true;
                pending = model_operator(last(k));
                ++k;
            } else if (have && t[k].kind == 2 && t[k].text == "," && left > 1) {
                --left;
                have = false;
                ++k;
            } else {
                break;
            }
        }
        return k;
    }
    std::size_t skip_body(std::size_t i) const {
        while (i < t.size() && !open(i)) ++i;
        int depth = 0;
        do {
            if (i >= t.size()) return t.size();
            depth += open(i) ? 1 : close(i) ? -1 : 0;
            ++i;
        } while (depth > 0);
        return i;
    }
    void add(std::size_t i, bool included) {
        if (!t[i].text.empty() && t[i].text.size() <= model_longest) {
            statements.push_back({t[i].arrival, {t[i].text, included}});
        }
    }

    // Past the id that starts at i; `alone` when it was a macro call that
    // ended its line.
    std::size_t past_id(std::size_t i, bool& alone) const {
        const char c0 = first(i);
        bool call = is_word(i) && (model_ident(c0) || c0 == '_') &&
                    !std::isdigit(static_cast<unsigned char>(c0)) && count(i, '(') > 0;
        bool macro = macro_name(i);
        long depth = 0;
        std::size_t k = i;
        for (;;) {
            depth += count(k, '(') - count(k, ')');
            ++k;
            if (depth > 0) {
                if (k >= t.size()) return t.size();
                continue;
            }
            depth = 0;
            const bool call_ended = call && count(k - 1, ')') > 0;
            const bool pending = is_word(k - 1) && model_operator(last(k - 1));
            if (k >= t.size()) return k;
            if (is_word(k) && (pending || model_operator(first(k)))) {
                call = macro = false;
                continue;
            }
            if (is_word(k) && first(k) == '(' && macro) {
                call = true;
                macro = false;
                continue;
            }
            alone = call_ended && t[k].line != t[k - 1].last_line;
            return k;
        }
    }

    std::size_t after_type(std::size_t j) {
        if (body_word(j)) return skip_body(j + 1);
        const bool known = file_type(j);
        std::size_t k = j + 1;
        for (;;) {
            if (k >= t.size()) return k;
            if (memory_word(k)) {
                ++k;
            } else if (option_word(k)) {
                k = skip_arguments(k);
            } else if (open(k)) {
                return skip_body(k);
            } else if (!known && (file_type(k) || body_word(k))) {
                return after_type(k);
            } else if (!name(k) || statement_word(k)) {
                return k;
            } else {
                add(k, false);
                return k + 1;
            }
        }
    }

    std::size_t statement(std::size_t i) {
        if (open(i)) return skip_body(i);
        if (!name(i)) return i + 1;
        if (include_word(i)) {
            if (!name(i + 1)) return i + 1;
            add(i + 1, true);
            return i + 2;
        }
        if (option_word(i)) return skip_arguments(i);
        if (word(i, {"stringtable"})) return skip_body(i + 1);
        bool alone = false;
        const std::size_t j = past_id(i, alone);
        if (alone || j >= t.size() || !name(j) || statement_word(j)) return j;
        // A type on the next line must be a keyword.
        if (t[j].line != t[j - 1].last_line && !file_type(j) && !body_word(j)) return j;
        return after_type(j);
    }

    void run() {
        for (std::size_t i = 0; i < t.size();) i = statement(i);
    }
};

// The text as the scanner reads it: past a UTF-8 mark, or from UTF-16.
std::string model_decode(const std::string& raw) {
    if (raw.rfind("\xEF\xBB\xBF", 0) == 0) return raw.substr(3);
    const bool le = raw.rfind("\xFF\xFE", 0) == 0;
    if (!le && raw.rfind("\xFE\xFF", 0) != 0) return raw;
    std::vector<unsigned> units;
    for (std::size_t k = 2; k + 1 < raw.size(); k += 2) {
        const unsigned a = static_cast<unsigned char>(raw[k]), b = static_cast<unsigned char>(raw[k + 1]);
        units.push_back(le ? a | (b << 8) : (a << 8) | b);
    }
    std::string out;
    auto put = [&out](unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t k = 0; k < units.size(); ++k) {
        const unsigned u = units[k];
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
            units[k + 1] < 0xE000) {
            put(0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00));
            ++k;
        } else {
            put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
        }
    }
    if (raw.size() % 2 != 0) put(0xFFFD);
    return out;
}

std::vector<script_reference> model_scan(const std::string& raw) {
    const std::vector<std::string> lines = lines_of(model_uncomment(model_splice(model_decode(raw))));
    std::vector<model_token> tokens;
    std::vector<script_reference> includes;
    for (std::size_t n = 0; n < lines.size(); ++n) model_line(lines[n], n, tokens, includes);
    // rc's reading takes the tokens as they are; windres's joins adjacent
    // strings, decoded its way, and reads them when the next token comes.
    std::vector<model_token> joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        model_token one = tokens[i];
        one.arrival = i;
        tokens[i].arrival = i;
        if (one.kind == 1) {
            one.text = model_windres_string(one.raw);
            while (i + 1 < tokens.size() && tokens[i + 1].kind == 1) {
                ++i;
                tokens[i].arrival = i;
                one.text += model_windres_string(tokens[i].raw);
                one.last_line = tokens[i].line;
            }
            one.arrival = i + 1;
        }
        joined.push_back(std::move(one));
    }
    model_parser rc{tokens, false, {}};
    rc.run();
    model_parser windres{joined, true, {}};
    windres.run();
    // By the token that gave each name, rc's first: the order the scanner
    // gives them in.
    std::vector<std::pair<std::pair<std::size_t, int>, script_reference>> given;
    for (auto& n : rc.statements) given.push_back({{n.first, 0}, n.second});
    for (auto& n : windres.statements) given.push_back({{n.first, 1}, n.second});
    std::stable_sort(given.begin(), given.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<script_reference> out;
    std::set<std::pair<std::string, bool>> seen;
    for (const script_reference& r : includes) {
        if (seen.insert({r.name, r.included}).second) out.push_back(r);
    }
    for (const auto& g : given) {
        if (seen.insert({g.second.name, g.second.included}).second) out.push_back(g.second);
    }
    return out;
}

std::vector<script_reference> scan_exact(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the input's size: a read past it is an error.
    std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    std::copy(data, data + size, copy.get());
    return resweld::scan_script(std::string_view(copy.get(), size));
}

// ---- Walks over files in memory. ----

class memory_files : public resweld::script_files {
public:
    std::map<std::string, std::string> texts;
    bool exists(const std::string& name) override { return texts.count(name) != 0; }
    std::optional<std::string> read(const std::string& name) override {
        auto found = texts.find(name);
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
};

// Four files, "s.rc" the script, cut from the input at 0xFF bytes; each
// byte that follows a 0xFE makes its file include the file it picks, so
// that cycles of every shape come up. The walk must end with what can be
// reached from the script through includes, by the model's scan.
void check_walk(const std::uint8_t* data, std::size_t size) {
    const char* const names[] = {"s.rc", "a.h", "b.rc", "c.h"};
    memory_files files;
    std::size_t file = 0;
    std::string text;
    auto flush = [&] {
        if (file < 4) files.texts[names[file]] = text;
        text.clear();
        ++file;
    };
    for (std::size_t i = 0; i < size && file < 4; ++i) {
        if (data[i] == 0xFF) {
            flush();
        } else if (data[i] == 0xFE && i + 1 < size) {
            text += "\n#include \"" + std::string(names[data[++i] % 4]) + "\"\n";
        } else {
            text += static_cast<char>(data[i]);
        }
    }
    if (file < 4) flush();

    const std::vector<std::string> got = resweld::script_dependencies("s.rc", files);

    std::set<std::string> want;
    std::set<std::string> read{"s.rc"};
    std::vector<std::string> to_read{"s.rc"};
    while (!to_read.empty()) {
        const std::string next = to_read.back();
        to_read.pop_back();
        auto found = files.texts.find(next);
        if (found == files.texts.end()) continue;
        for (const script_reference& r : model_scan(found->second)) {
            if (r.name.find('\0') != std::string::npos || !files.exists(r.name)) continue;
            if (r.name != "s.rc") want.insert(r.name);
            if (r.included && read.insert(r.name).second) to_read.push_back(r.name);
        }
    }
    const std::set<std::string> got_set(got.begin(), got.end());
    FUZZ_CHECK(got_set.size() == got.size());
    FUZZ_CHECK(got_set == want);
}

// ---- Generated scripts: every name they hold must be found. ----

class generator {
public:
    generator(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool more() const { return at_ < size_; }
    unsigned next() { return at_ < size_ ? data_[at_++] : 0; }

    // A name of 1 to 8 characters from `alphabet`, then an extension.
    std::string name(const std::string& alphabet) {
        std::string n = "f";
        for (unsigned k = next() % 8; k > 0; --k) n += alphabet[next() % alphabet.size()];
        return n + ".x";
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// In the script's quotes: each backslash doubled, each quote as "" or \".
std::string quote(const std::string& name, bool backslash_quote) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '\\') {
            q += "\\\\";
        } else if (c == '"') {
            q += backslash_quote ? "\\\"" : "\"\"";
        } else {
            q += c;
        }
    }
    return q + "\"";
}

void check_generated(const std::uint8_t* data, std::size_t size) {
    generator g(data, size);
    std::string script;
    std::vector<script_reference> includes, statements;
    const std::string quoted_chars = "abz09._-/\\\" #{},é";
    const std::string bare_chars = "abz09._-\\";
    // "//" would start a comment between the angle brackets.
    const std::string header_chars = "abz09._-/\\";
    const std::string angled_chars = "abz09._-\\";
    const char* const types[] = {"ICON", "BITMAP", "CURSOR", "FONT", "HTML", "MESSAGETABLE",
                                 "RCDATA", "DLGINCLUDE", "24", "MYDATA", "icon", "\"TYPE\""};
    const char* const options[] = {"", " PRELOAD", " DISCARDABLE", " MOVEABLE PURE",
                                   "\n  LANGUAGE 9, 1\n ", "\n  CHARACTERISTICS 3\n  VERSION 2\n "};
    const char* const noise[] = {
        "// 1 ICON \"comment.ico\"\n",
        "/* 2 ICON \"block.ico\"\n#include \"block.h\" */\n",
        ("IDD DIALOGEX 0, 0, 10, 10\nCAPTION \"c\"\nFONT 8, \"MS Shell Dlg\"\n"
         "BEGIN\n  ICON \"x.ico\", 1, 2, 3, 4, 5\nEND\n"),
        "1 VERSIONINFO FILEVERSION 1,0,0,0\nBEGIN\n BLOCK \"s\"\n BEGIN\n  VALUE \"a\", \"b.ico\"\n END\nEND\n",
        "STRINGTABLE\nBEGIN\n  1, \"s.ico\"\nEND\n",
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n",
        "3 RCDATA\n{\n  \"data.bin\", 1\n}\n",
        "#define X \"def.h\"\n#if 0\n#pragma code_page(65001)\n#endif\n",
        "M MENU BEGIN POPUP \"&F\" { MENUITEM \"E\", 1 } END\n",
        "VERSION_INFO(\"a\", \"v.ico\")\n",
        "CALL (1,\n  \"c.ico\")\n",
        "NOARGS()\n",
    };
    const unsigned noises = sizeof noise / sizeof noise[0];
    const char* const ids[] = {"ID", "(ID + ", "ID + ", "ID|", "ID -", "MAKEID(", "(ID)*"};
    const char* const id_ends[] = {"", ")", "", "", "", ", 2)", ""};
    const unsigned encoding = g.next() % 4;
    while (g.more()) {
        switch (g.next() % 6) {
            case 0: {
                const bool angled = g.next() % 2 != 0;
                const std::string n = g.name(angled ? angled_chars : header_chars);
                script += angled ? "#include <" + n + ">\n" : "# include \"" + n + "\"\n";
                includes.push_back({n, true});
                break;
            }
            case 1: {
                const std::string n = g.name(g.next() % 2 ? quoted_chars : bare_chars);
                const bool bare = n.find_first_of(" \"#{},/") == std::string::npos && g.next() % 2;
                script += "rcinclude " + (bare ? n : quote(n, g.next() % 2)) + "\n";
                statements.push_back({n, true});
                break;
            }
            case 2:
            case 3: {
                const std::string n = g.name(g.next() % 2 ? quoted_chars : bare_chars);
                const bool bare = n.find_first_of(" \"#{},/") == std::string::npos && g.next() % 2;
                const unsigned id = g.next() % 7;
                script += ids[id] + std::to_string(g.next()) + id_ends[id] + " " + types[g.next() % 12] +
                          options[g.next() % 6] + " " + (bare ? n : quote(n, g.next() % 2)) + "\n";
                statements.push_back({n, false});
                break;
            }
            default:
                script += noise[g.next() % noises];
        }
    }
    // Include names come first, then the statements', each in text order
    // and once.
    std::vector<script_reference> want;
    std::set<std::pair<std::string, bool>> seen;
    for (const auto* list : {&includes, &statements}) {
        for (const script_reference& r : *list) {
            if (seen.insert({r.name, r.included}).second) want.push_back(r);
        }
    }
    const bool ascii = std::all_of(script.begin(), script.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (encoding == 1) {
        script = "\xEF\xBB\xBF" + script;
    } else if (encoding >= 2 && ascii) {
        // Every character one UTF-16 unit, after the mark.
        std::string wide = encoding == 2 ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : script) {
            wide += encoding == 2 ? c : '\0';
            wide += encoding == 2 ? '\0' : c;
        }
        script = wide;
    }
    // Every name found, and no more than the model finds: the scan reads
    // the statements as windres and as rc do, and lists what either reads.
    const std::vector<script_reference> got = resweld::scan_script(script);
    for (const script_reference& r : want) {
        FUZZ_CHECK(std::find(got.begin(), got.end(), r) != got.end());
    }
    FUZZ_CHECK(got == model_scan(script));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        const std::vector<script_reference> got = scan_exact(data, size);
        const std::string text(reinterpret_cast<const char*>(data), size);
        FUZZ_CHECK(got == model_scan(text));
        // In parts of any size, as a file is read, the same.
        resweld::script_scanner scanner;
        for (std::size_t at = 0, k = 0; at < size; ++k) {
            const std::size_t n = std::min<std::size_t>(size - at, 1 + data[k % size] % 13);
            scanner.feed(text.substr(at, n));
            at += n;
        }
        FUZZ_CHECK(scanner.finish() == got);
        for (const script_reference& r : got) FUZZ_CHECK(!r.name.empty());
    } else if (mode == 1) {
        check_walk(data, size);
    } else {
        check_generated(data, size);
    }
    return 0;
}
