#pragma once

// The resource language as the two compilers a script may go to read it:
// GNU windres, whose lexer knows its keywords only as written in capitals
// ("1 dialog "f.bin"" is a user-defined type "dialog" to it), and
// Microsoft's rc, which knows them in any case. The adapter reads the
// preprocessed text exactly as windres does; the fallback scan reads raw
// scripts for a chain whose compiler may be either, so where the two read
// a statement differently it follows both readings and lists every file
// either would open.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "characters.h"

// Where the two readers of this language differ on purpose, and why:
//
// | what                      | adapter (preprocessed, windres)     | scan (raw script, either compiler)           | why                                                                |
// |---------------------------|--------------------------------------|-----------------------------------------------|--------------------------------------------------------------------|
// | keywords                  | windres's meaning, capitals only     | windres's and rc's (any case), both followed  | the chain's compiler may be rc; a file of either reading counts     |
// | words of one compiler     | SHARED, DESIGNINFO, rcinclude: names | also rc's memory option, body, include        | as above; the rows' `why` says each                                 |
// | strings                   | windres's escapes, adjacent joined   | rc's reading and windres's joined, both       | as above                                                            |
// | what a word is            | windres's word characters, numbers   | anything to a blank, quote, comma or brace    | a bare name (my-icon+1.ico) is never cut shorter than windres cuts it |
// | a type of a file's options| memory options only (windres)        | any option                                    | a file listed too many costs a look-up; one missed, a stale link   |
// | macros, #if, headers      | expanded, resolved, skipped (.h)     | a call alone on its line skipped, every branch| the scan runs without the preprocessor                              |
// | out of step               | never: windres's grammar             | starts again at a type keyword or a new line  | a macro standing for part of a statement must not hide the rest     |

namespace resweld::resource_language {

// What a word is to one compiler.
enum class meaning {
    // No keyword: an id, a user-defined type, a file. A user-defined type
    // takes a file or a body, after any option.
    NAME,
    // A type whose statement names a file, after memory options only.
    FILE_TYPE,
    // A type whose statement names a file or carries a body, after any option.
    DATA_TYPE,
    // A type whose statement always carries a body and never a file.
    BODY_TYPE,
    // Before a statement's file or body; no argument.
    MEMORY_OPTION,
    // Before a statement's file or body, with `arguments` expressions
    // separated by commas; LANGUAGE is also a statement of its own.
    OPTION,
    // STRINGTABLE: a statement of its own, options and a body, no id.
    TABLE,
    // rcinclude: a statement of its own naming a script to read.
    INCLUDE,
    OPEN,
    CLOSE,
    // NOT: before an operand, as "~" is ("NOT WS_BORDER").
    UNARY_OPERATOR,
    // Any other keyword: of a body (CONTROL, MENUITEM, VALUE, ...), never
    // a type, an id or a file.
    OTHER,
};

struct word {
    // As windres spells it: in capitals.
    std::string_view name;
    meaning windres;
    meaning rc;
    // The expressions an OPTION takes.
    std::size_t arguments;
    // A name windows.h gives a numbered type (RT_MANIFEST is 24): a type to
    // a reader of the text before the preprocessor, a number to both
    // compilers.
    bool numbered_type;
    // Why the two compilers read it differently; empty when they agree
    // (but for the case of its letters).
    std::string_view why;
};

// Every word either compiler gives a meaning, that names a numbered type,
// or that scripts use as a type of their own (TEXTINCLUDE), in no
// particular order. Each is a capital letter, then capitals,
// digits and "_", and none stands twice: the table is checked with
// table_fault when the tool is built.
const std::vector<word>& words();

// Why `rows` could not serve as the table, or null when they can.
constexpr const char* table_fault(const word* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = rows[i].name;
        if (name.empty() || name[0] < 'A' || name[0] > 'Z') {
            return "a word that does not start with a capital letter";
        }
        for (char c : name) {
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
                return "a word with a character other than a capital, a digit or \"_\"";
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (rows[j].name == name) return "a word that stands twice";
        }
        if ((rows[i].windres == meaning::OPTION || rows[i].rc == meaning::OPTION) !=
            (rows[i].arguments > 0)) {
            return "arguments for a word that is no option, or none for an option";
        }
        if (rows[i].numbered_type &&
            (rows[i].windres != meaning::NAME || rows[i].rc != meaning::NAME)) {
            return "a numbered type's name that is a keyword";
        }
        if ((rows[i].windres != rows[i].rc) == rows[i].why.empty()) {
            return "a word the compilers read differently without a why, or alike with one";
        }
    }
    return nullptr;
}

// The table's entry for `text` in any case; null for a word in neither.
const word* find_word(std::string_view text);

// What windres's lexer and grammar make of `text`: a keyword only when
// written exactly as the table spells it.
meaning windres_meaning(std::string_view text);
// What rc makes of it, in any case.
meaning rc_meaning(std::string_view text);

// Bare names, as windres's lexer reads a word: a letter, "_" or "$", then
// those, digits and ". / \ - :".
bool starts_windres_word(char c);
bool continues_windres_word(char c);

// A type keyword: its statement names a file or carries a body.
inline bool is_type(meaning m) {
    return m == meaning::FILE_TYPE || m == meaning::DATA_TYPE || m == meaning::BODY_TYPE;
}

// The tokens below are given as a reader has them: `punct`, a punctuator's
// character ('\0' for any other token); `keyword`, a word's meaning (NAME
// for any other token). Inline: the scan asks for every token.

// "{" or BEGIN, "}" or END.
inline bool opens_body(char punct, meaning keyword) {
    return punct == '{' || keyword == meaning::OPEN;
}
inline bool closes_body(char punct, meaning keyword) {
    return punct == '}' || keyword == meaning::CLOSE;
}

// What joins the operands of an expression (an id such as "BASE + 1", an
// option's argument), and what may stand before one: "-", "~", "!" or NOT.
bool is_binary_operator(char c);
inline bool is_unary_operator(char punct, meaning keyword) {
    return punct == '-' || punct == '~' || punct == '!' || keyword == meaning::UNARY_OPERATOR;
}

// A string token as windres's lexer decodes it: `raw` is its text from the
// first quote to the last, adjacent strings (blanks and line ends between
// them) one string. "" and \" are a quote; the escapes are C's but for \a,
// which windres reads as a backspace, and \x, which takes two digits at
// most; an unknown escape keeps its backslash. As windres's names are C
// strings, a name ends at a NUL byte.
std::string windres_string(std::string_view raw);

// A string as rc reads a file name: the text between its quotes, "" and
// \" a quote, \\ one backslash, any other backslash as it stands
// ("res\app.ico" is res\app.ico). Strings side by side are read one by
// one: the scan lists each, and windres's join of them too.
std::string rc_string(std::string_view between_quotes);

}  // namespace resweld::resource_language
