#include "scan_tokens.h"

#include "characters.h"

namespace resweld {

namespace {

// The directive's word, and `i` past it.
std::string_view directive_word(std::string_view line, std::size_t& i) {
    i = line.find('#') + 1;
    while (i < line.size() && is_line_blank(line[i])) ++i;
    const std::size_t word = i;
    while (i < line.size() && is_identifier_char(line[i])) ++i;
    return line.substr(word, i - word);
}

}  // namespace

bool directive_may_make_names(std::string_view line) {
    std::size_t i = 0;
    const std::string_view word = directive_word(line, i);
    if (word == "include") return true;
    if (word != "define") return false;
    while (i < line.size() && is_line_blank(line[i])) ++i;
    while (i < line.size() && is_identifier_char(line[i])) ++i;
    std::string_view body = line.substr(i);
    // A function-like macro may make a name of its arguments.
    if (!body.empty() && body[0] == '(') return body.find_first_of("\".#") != std::string_view::npos;
    while (!body.empty() && is_line_blank(body.front())) body.remove_prefix(1);
    while (!body.empty() && is_line_blank(body.back())) body.remove_suffix(1);
    if (body.find('#') != std::string_view::npos) return true;
    // One string or word stands where the macro is named, where the scan
    // looks its name up and finds no file; more may be a whole statement.
    const bool one_token = body.find_first_of(" \t\v\f") == std::string_view::npos;
    return !one_token && body.find_first_of("\".") != std::string_view::npos;
}

}  // namespace resweld
