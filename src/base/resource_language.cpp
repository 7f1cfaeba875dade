/*
 * Answers what a word means to windres and to rc, and decodes string tokens as each of them does.
 * Both meaning look-ups go through find_word, which ignores case and searches an index by length
 * and first letter; windres_meaning then asks for the exact spelling too, while rc_meaning takes
 * the match as it is. The index is built from words() at the first look-up and relies on the check
 * of the table made at compile time. The two string decoders stand apart from the table and from
 * each other, since the compilers disagree on what a backslash does.
 */
#include "resource_language.h"

#include <iterator>

#include "fold.h"

namespace resweld::resource_language {

namespace {

// Short names for the meanings that fill many rows. NAME is also what the look-ups below answer
// for a word the table does not have.
constexpr meaning NAME = meaning::NAME;
constexpr meaning FILE_TYPE = meaning::FILE_TYPE;
constexpr meaning DATA_TYPE = meaning::DATA_TYPE;
constexpr meaning BODY_TYPE = meaning::BODY_TYPE;
constexpr meaning MEMORY_OPTION = meaning::MEMORY_OPTION;
constexpr meaning OPTION = meaning::OPTION;
constexpr meaning OTHER = meaning::OTHER;

// windres's keywords are those of its lexer, each as its grammar uses it;
// rc's are read in any case. Where a row's two meanings differ, `why` says
// what each compiler does.
constexpr word table[] = {
    // The types. windres's grammar takes BITMAP, CURSOR, FONT, ICON and
    // MESSAGETABLE with memory options and a file; the rest of its types,
    // like a user-defined one, with any option and a file or a body.
    {"ANICURSOR", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"ANIICON", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"BITMAP", FILE_TYPE, FILE_TYPE, 0, false, {}},
    {"CURSOR", FILE_TYPE, FILE_TYPE, 0, false, {}},
    {"DLGINCLUDE", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"DLGINIT", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"FONT", FILE_TYPE, FILE_TYPE, 0, false, {}},
    {"HTML", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"ICON", FILE_TYPE, FILE_TYPE, 0, false, {}},
    {"MANIFEST", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"MESSAGETABLE", FILE_TYPE, FILE_TYPE, 0, false, {}},
    {"PLUGPLAY", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"RCDATA", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"VXD", DATA_TYPE, DATA_TYPE, 0, false, {}},
    {"ACCELERATORS", BODY_TYPE, BODY_TYPE, 0, false, {}},
    {"DIALOG", BODY_TYPE, BODY_TYPE, 0, false, {}},
    {"DIALOGEX", BODY_TYPE, BODY_TYPE, 0, false, {}},
    {"MENU", BODY_TYPE, BODY_TYPE, 0, false, {}},
    {"MENUEX", BODY_TYPE, BODY_TYPE, 0, false, {}},
    {"TOOLBAR", BODY_TYPE, BODY_TYPE, 0, false, {}},
    {"VERSIONINFO", BODY_TYPE, BODY_TYPE, 0, false, {}},
    {"DESIGNINFO", NAME, BODY_TYPE, 0, false,
     "Visual Studio's layout guides, a type with a body to rc; windres's lexer has no such "
     "keyword, so \"1 DESIGNINFO \"e.bin\"\" is user data read from e.bin to it"},
    {"STRINGTABLE", meaning::TABLE, meaning::TABLE, 0, false, {}},
    {"RCINCLUDE", NAME, meaning::INCLUDE, 0, false,
     "rc reads the script it names; to windres it is a name like any other"},

    // What may stand between a statement's type and its file or body.
    {"DISCARDABLE", MEMORY_OPTION, MEMORY_OPTION, 0, false, {}},
    {"FIXED", MEMORY_OPTION, MEMORY_OPTION, 0, false, {}},
    {"IMPURE", MEMORY_OPTION, MEMORY_OPTION, 0, false, {}},
    {"LOADONCALL", MEMORY_OPTION, MEMORY_OPTION, 0, false, {}},
    {"MOVEABLE", MEMORY_OPTION, MEMORY_OPTION, 0, false, {}},
    {"PRELOAD", MEMORY_OPTION, MEMORY_OPTION, 0, false, {}},
    {"PURE", MEMORY_OPTION, MEMORY_OPTION, 0, false, {}},
    {"SHARED", NAME, MEMORY_OPTION, 0, false,
     "a memory option to rc; windres's lexer does not know it, so \"1 RCDATA SHARED \"a.bin\"\" "
     "names the file SHARED to it (and then fails)"},
    {"NONSHARED", NAME, MEMORY_OPTION, 0, false,
     "a memory option to rc; windres's lexer does not know it and takes it for the file"},
    {"LANGUAGE", OPTION, OPTION, 2, false, {}},
    {"VERSION", OPTION, OPTION, 1, false, {}},
    {"CHARACTERISTICS", OPTION, OPTION, 1, false, {}},

    {"BEGIN", meaning::OPEN, meaning::OPEN, 0, false, {}},
    {"END", meaning::CLOSE, meaning::CLOSE, 0, false, {}},

    // windres's keywords of bodies and headers, and types it knows only as
    // the compiler writes them.
    {"ALT", OTHER, OTHER, 0, false, {}},
    {"ASCII", OTHER, OTHER, 0, false, {}},
    {"AUTO3STATE", OTHER, OTHER, 0, false, {}},
    {"AUTOCHECKBOX", OTHER, OTHER, 0, false, {}},
    {"AUTORADIOBUTTON", OTHER, OTHER, 0, false, {}},
    {"BEDIT", OTHER, OTHER, 0, false, {}},
    {"BLOCK", OTHER, OTHER, 0, false, {}},
    {"BUTTON", OTHER, OTHER, 0, false, {}},
    {"CAPTION", OTHER, OTHER, 0, false, {}},
    {"CHECKBOX", OTHER, OTHER, 0, false, {}},
    {"CHECKED", OTHER, OTHER, 0, false, {}},
    {"CLASS", OTHER, OTHER, 0, false, {}},
    {"COMBOBOX", OTHER, OTHER, 0, false, {}},
    {"CONTROL", OTHER, OTHER, 0, false, {}},
    {"CTEXT", OTHER, OTHER, 0, false, {}},
    {"DEFPUSHBUTTON", OTHER, OTHER, 0, false, {}},
    {"EDITTEXT", OTHER, OTHER, 0, false, {}},
    {"EXSTYLE", OTHER, OTHER, 0, false, {}},
    {"FILEFLAGS", OTHER, OTHER, 0, false, {}},
    {"FILEFLAGSMASK", OTHER, OTHER, 0, false, {}},
    {"FILEOS", OTHER, OTHER, 0, false, {}},
    {"FILESUBTYPE", OTHER, OTHER, 0, false, {}},
    {"FILETYPE", OTHER, OTHER, 0, false, {}},
    {"FILEVERSION", OTHER, OTHER, 0, false, {}},
    {"FONTDIR", OTHER, OTHER, 0, false, {}},
    {"GRAYED", OTHER, OTHER, 0, false, {}},
    {"GROUP_CURSOR", OTHER, OTHER, 0, false, {}},
    {"GROUP_ICON", OTHER, OTHER, 0, false, {}},
    {"GROUPBOX", OTHER, OTHER, 0, false, {}},
    {"HEDIT", OTHER, OTHER, 0, false, {}},
    {"HELP", OTHER, OTHER, 0, false, {}},
    {"IEDIT", OTHER, OTHER, 0, false, {}},
    {"INACTIVE", OTHER, OTHER, 0, false, {}},
    {"LISTBOX", OTHER, OTHER, 0, false, {}},
    {"LTEXT", OTHER, OTHER, 0, false, {}},
    {"MENUBARBREAK", OTHER, OTHER, 0, false, {}},
    {"MENUBREAK", OTHER, OTHER, 0, false, {}},
    {"MENUITEM", OTHER, OTHER, 0, false, {}},
    {"NOINVERT", OTHER, OTHER, 0, false, {}},
    {"NOT", meaning::UNARY_OPERATOR, meaning::UNARY_OPERATOR, 0, false, {}},
    {"POPUP", OTHER, OTHER, 0, false, {}},
    {"PRODUCTVERSION", OTHER, OTHER, 0, false, {}},
    {"PUSHBOX", OTHER, OTHER, 0, false, {}},
    {"PUSHBUTTON", OTHER, OTHER, 0, false, {}},
    {"RADIOBUTTON", OTHER, OTHER, 0, false, {}},
    {"RTEXT", OTHER, OTHER, 0, false, {}},
    {"SCROLLBAR", OTHER, OTHER, 0, false, {}},
    {"SEPARATOR", OTHER, OTHER, 0, false, {}},
    {"SHIFT", OTHER, OTHER, 0, false, {}},
    {"STATE3", OTHER, OTHER, 0, false, {}},
    {"STYLE", OTHER, OTHER, 0, false, {}},
    {"USERBUTTON", OTHER, OTHER, 0, false, {}},
    {"VALUE", OTHER, OTHER, 0, false, {}},
    {"VIRTKEY", OTHER, OTHER, 0, false, {}},

    // No keyword to either compiler: the user-defined type in which Visual
    // Studio keeps its header lines. Listed so that the readers' tests sweep
    // it with the keywords.
    {"TEXTINCLUDE", NAME, NAME, 0, false, {}},

    // windows.h's names of the numbered types: macros, numbers by the time
    // either compiler reads them.
    {"RT_ANICURSOR", NAME, NAME, 0, true, {}},
    {"RT_ANIICON", NAME, NAME, 0, true, {}},
    {"RT_BITMAP", NAME, NAME, 0, true, {}},
    {"RT_CURSOR", NAME, NAME, 0, true, {}},
    {"RT_FONT", NAME, NAME, 0, true, {}},
    {"RT_HTML", NAME, NAME, 0, true, {}},
    {"RT_ICON", NAME, NAME, 0, true, {}},
    {"RT_MANIFEST", NAME, NAME, 0, true, {}},
    {"RT_MESSAGETABLE", NAME, NAME, 0, true, {}},
    {"RT_RCDATA", NAME, NAME, 0, true, {}},
};

constexpr std::size_t table_size = sizeof table / sizeof table[0];

// A faulty row stops the build. The look-up leans on this: a name that starts outside A to Z would
// index past the 26 columns below, and of two rows with one name find_word would only ever return
// the first.
static_assert(table_fault(table, table_size) == nullptr,
              "the resource language's table has a fault: table_fault says which");

// Taken from the rows, so that a longer new word widens both the index and find_word's length
// limit by itself. It is 15 now, as for CHARACTERISTICS.
constexpr std::size_t longest() {
    std::size_t most = 0;
    for (const word& w : table) most = w.name.size() > most ? w.name.size() : most;
    return most;
}

constexpr std::size_t longest_word = longest();

// The words by length and first letter, so that a word is compared with the
// few that may be it: the scan asks for every word of a script. The check
// above keeps each word's first letter a capital.
struct index {
    // One row for each length up to the longest, hence the + 1; row 0 stays empty. HTML and HELP
    // share by[4][7]: four letters, and "H" is 7 after "A".
    std::vector<const word*> by[longest_word + 1][26];

    // The pointers go into the static vector of words(), which is not changed once built, so they
    // stay valid. Calling words() here also finishes that vector before the index, so it is
    // destroyed after it.
    index() {
        for (const word& w : words()) by[w.name.size()][w.name[0] - 'A'].push_back(&w);
    }
};

// Built at the first call and kept; the language makes the initialization of a local static happen
// once, even when threads race to it.
const index& words_index() {
    static const index built;
    return built;
}

// Both must be of one length: only text's is looked at, and name is indexed by it. find_word
// ensures this by taking its candidates from the row of text's length.
bool equal_folded(std::string_view text, std::string_view name) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (fold_byte(text[i]) != fold_byte(name[i])) return false;
    }
    return true;
}

}  // namespace

// The rows are copied, but their names and reasons are views of string literals, so the copies
// stay valid for the whole run. Callers may keep pointers to the entries.
const std::vector<word>& words() {
    static const std::vector<word> list(std::begin(table), std::end(table));
    return list;
}

const word* find_word(std::string_view text) {
    // Guards both uses below: an empty text has no first letter, and one longer than the longest
    // word has no row in the index.
    if (text.empty() || text.size() > longest_word) return nullptr;
    const char first = fold_byte(text[0]);
    // A first character that is no letter, such as a digit or "_", would give a column outside 0
    // to 25. The letter is folded to lower case here, so 'a' is subtracted where the index
    // subtracts 'A': "menu" and "MENU" both come to column 12.
    if (first < 'a' || first > 'z') return nullptr;
    for (const word* w : words_index().by[text.size()][first - 'a']) {
        if (equal_folded(text, w->name)) return w;
    }
    return nullptr;
}

meaning windres_meaning(std::string_view text) {
    const word* w = find_word(text);
    // find_word matches in any case, so the spelling is compared again: "Menu" finds the row of
    // MENU but is a NAME here. The null test has to come first, as most file names and ids have no
    // row.
    return w && w->name == text ? w->windres : NAME;
}

// No second comparison: "shared" and "SHARED" are both a memory option here, while windres_meaning
// calls both a NAME.
meaning rc_meaning(std::string_view text) {
    const word* w = find_word(text);
    return w ? w->rc : NAME;
}

bool starts_windres_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

// "-" and "/" also pass is_binary_operator, so the test a reader makes first decides whether "a-b"
// is one word or two operands.
bool continues_windres_word(char c) {
    return starts_windres_word(c) || (c >= '0' && c <= '9') || c == '.' || c == '/' ||
           c == '\\' || c == '-' || c == ':';
}

// "-" passes is_unary_operator as well; only its place, before an operand or between two, tells
// which it is. "~" and "!" are left out because they join nothing.
bool is_binary_operator(char c) {
    return c == '+' || c == '-' || c == '|' || c == '*' || c == '/' || c == '&' || c == '^' ||
           c == '%';
}

namespace {

// The escape after a backslash at raw[t - 1], as windres's lexer decodes
// it, appended to `out`; the position after it.
std::size_t append_escape(std::string_view raw, std::size_t t, std::string& out) {
    // The caller must have made sure that a character follows the backslash; t is not checked
    // here.
    const char e = raw[t];
    switch (e) {
        case '"': out += '"'; return t + 1;
        case 'a': case 'b': out += '\b'; return t + 1;
        case 'f': out += '\f'; return t + 1;
        case 'n': out += '\n'; return t + 1;
        case 'r': out += '\r'; return t + 1;
        case 't': out += '\t'; return t + 1;
        case 'v': out += '\v'; return t + 1;
        case '\\': out += '\\'; return t + 1;
        // A third digit is plain text: \x414 gives "A" and then "4". With no digit at all the
        // value stays 0 and a NUL is appended, at which windres_string then cuts the string.
        case 'x': case 'X': {
            ++t;
            int value = 0;
            for (int digits = 0; digits < 2 && t < raw.size() && is_hex_digit(raw[t]);
                 ++digits, ++t) {
                const char h = raw[t];
                // Setting bit 0x20 turns a capital into its small letter, so "F" and "f" both give
                // 15.
                value = value * 16 + (is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            out += static_cast<char>(value);
            return t;
        }
        default:
            break;
    }
    if (e >= '0' && e <= '7') {
        int value = 0;
        // Counting starts at t itself, since the character after the backslash is already the
        // first digit: \101 is 64 + 0 + 1 = 65, "A". Three digits can reach 511, of which the cast
        // keeps the low byte.
        for (int digits = 0; digits < 3 && t < raw.size() && raw[t] >= '0' && raw[t] <= '7';
             ++digits, ++t) {
            value = value * 8 + (raw[t] - '0');
        }
        out += static_cast<char>(value);
        return t;
    }
    // \8 and \9 come here too, as they are no octal digits.
    out += '\\';
    out += e;
    return t + 1;
}

}  // namespace

std::string windres_string(std::string_view raw) {
    std::string out;
    // An opening quote is skipped when there is one; text without it is read from its first
    // character.
    std::size_t t = raw.empty() || raw[0] != '"' ? 0 : 1;
    while (t < raw.size()) {
        const char c = raw[t];
        if (c == '\\') {
            // A backslash that ends the text has nothing to escape and is dropped.
            if (++t == raw.size()) break;
            t = append_escape(raw, t, out);
        } else if (c != '"') {
            out += c;
            ++t;
        } else if (t + 1 == raw.size()) {
            // The closing quote of the last string. This test comes before the next one, which
            // reads the character after the quote.
            break;
        } else if (raw[t + 1] == '"') {
            // Tested before the joining of strings, so two strings need something between them to
            // be joined: "a""b" is one string with a quote in it, "a" "b" is ab.
            out += '"';
            t += 2;
        } else {
            // The end of one string and the start of the next.
            ++t;
            while (t < raw.size() && is_space(raw[t])) ++t;
            // Steps over the next string's opening quote. The character after the blanks is taken
            // to be that quote without a look at it.
            if (t < raw.size()) ++t;
        }
    }
    // Cut only after decoding, so that a NUL written as an escape ends the name too: "ab\0cd"
    // gives ab.
    const std::size_t nul = out.find('\0');
    if (nul != std::string::npos) out.erase(nul);
    return out;
}

std::string rc_string(std::string_view between_quotes) {
    std::string out;
    out.reserve(between_quotes.size());
    for (std::size_t i = 0; i < between_quotes.size(); ++i) {
        const char c = between_quotes[i];
        // The NUL stands for "nothing follows" and matches neither pair below, so a backslash or
        // quote at the very end is copied as it stands.
        const char next = i + 1 < between_quotes.size() ? between_quotes[i + 1] : '\0';
        // Both characters of a pair are used up, so the second cannot begin another: four
        // backslashes give two. In "res\new.ico" the backslash stays, where windres_string would
        // make a line end of \n.
        if ((c == '\\' && (next == '\\' || next == '"')) || (c == '"' && next == '"')) {
            out += next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace resweld::resource_language
