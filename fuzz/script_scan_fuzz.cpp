// Feeds arbitrary texts to the resource-script scanner and checks it
// against a small model of the rules written apart from it; walks sets of
// scripts that include each other; and scans scripts generated from the
// input, whose every name must be found. The first byte picks the mode.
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
    std::string text;
    std::size_t line;
};

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xC0 && b <= 0xDE && b != 0xD7) c = static_cast<char>(b + 0x20);
    }
    return s;
}

// A string from the quote at line[k]; k ends past it.
std::string model_string(const std::string& line, std::size_t& k) {
    std::string v;
    for (++k; k < line.size();) {
        if (line[k] == '\\' && k + 1 < line.size() && (line[k + 1] == '\\' || line[k + 1] == '"')) {
            v += line[k + 1];
            k += 2;
        } else if (line[k] == '"' && k + 1 < line.size() && line[k + 1] == '"') {
            v += '"';
            k += 2;
        } else if (line[k] == '"') {
            ++k;
            break;
        } else {
            v += line[k++];
        }
    }
    return v;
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
            tokens.push_back({1, model_string(line, k), number});
        } else if (c == ',' || c == '{' || c == '}') {
            tokens.push_back({2, std::string(1, c), number});
            ++k;
        } else {
            std::size_t end = line.find_first_of(stops, k);
            if (end == std::string::npos) end = line.size();
            std::string word = line.substr(k, end - k);
            k = end;
            if ((word == "L" || word == "l") && k < line.size() && line[k] == '"') {
                tokens.push_back({1, model_string(line, k), number});
            } else {
                tokens.push_back({0, word, number});
            }
        }
    }
}

struct model_parser {
    const std::vector<model_token>& t;
    std::vector<script_reference>& out;

    bool word(std::size_t i, const std::set<std::string>& set) const {
        return i < t.size() && t[i].kind == 0 && set.count(lower(t[i].text)) != 0;
    }
    bool open(std::size_t i) const {
        return i < t.size() && ((t[i].kind == 2 && t[i].text == "{") || word(i, {"begin"}));
    }
    bool close(std::size_t i) const {
        return i < t.size() && ((t[i].kind == 2 && t[i].text == "}") || word(i, {"end"}));
    }
    bool name(std::size_t i) const {
        return i < t.size() && (t[i].kind == 1 || (t[i].kind == 0 && !open(i) && !close(i)));
    }
    bool line_word(std::size_t i) const { return word(i, {"language", "version", "characteristics"}); }
    std::size_t skip_line(std::size_t i) const {
        std::size_t j = i;
        while (j < t.size() && t[j].line == t[i].line) ++j;
        return j;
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
        if (!t[i].text.empty()) out.push_back({t[i].text, included});
    }

    void run() {
        std::size_t i = 0;
        while (i < t.size()) {
            if (open(i)) {
                i = skip_body(i);
            } else if (!name(i)) {
                ++i;
            } else if (word(i, {"rcinclude"})) {
                if (name(i + 1)) {
                    add(i + 1, true);
                    i += 2;
                } else {
                    ++i;
                }
            } else if (line_word(i)) {
                i = skip_line(i);
            } else if (word(i, {"stringtable"})) {
                i = skip_body(i + 1);
            } else if (!name(i + 1)) {
                ++i;
            } else if (word(i + 1, {"dialog", "dialogex", "menu", "menuex", "accelerators",
                                    "versioninfo", "toolbar"})) {
                i = skip_body(i + 2);
            } else {
                std::size_t j = i + 2;
                for (;;) {
                    if (word(j, {"preload", "loadoncall", "fixed", "moveable", "discardable",
                                 "pure", "impure", "shared", "nonshared"})) {
                        ++j;
                    } else if (line_word(j)) {
                        j = skip_line(j);
                    } else {
                        break;
                    }
                }
                if (j >= t.size()) {
                    i = j;
                } else if (open(j)) {
                    i = skip_body(j);
                } else if (name(j)) {
                    add(j, false);
                    i = j + 1;
                } else {
                    i = j;
                }
            }
        }
    }
};

std::vector<script_reference> model_scan(const std::string& text) {
    const std::vector<std::string> lines = lines_of(model_uncomment(model_splice(text)));
    std::vector<model_token> tokens;
    std::vector<script_reference> names;
    for (std::size_t n = 0; n < lines.size(); ++n) model_line(lines[n], n, tokens, names);
    model_parser{tokens, names}.run();
    return names;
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
                                   "\n  LANGUAGE 9, 1\n "};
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
    };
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
                script += "ID" + std::to_string(g.next()) + " " + types[g.next() % 12] +
                          options[g.next() % 5] + " " + (bare ? n : quote(n, g.next() % 2)) + "\n";
                statements.push_back({n, false});
                break;
            }
            default:
                script += noise[g.next() % 9];
        }
    }
    // Include names come first, then the statements', each in text order.
    std::vector<script_reference> want = includes;
    want.insert(want.end(), statements.begin(), statements.end());
    const std::vector<script_reference> got = resweld::scan_script(script);
    FUZZ_CHECK(got == want);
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
        for (const script_reference& r : got) FUZZ_CHECK(!r.name.empty());
    } else if (mode == 1) {
        check_walk(data, size);
    } else {
        check_generated(data, size);
    }
    return 0;
}
