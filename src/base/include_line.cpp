/*
 * Walks one index through the directive and gives up at the first part that does not fit.
 */
#include "include_line.h"

#include "characters.h"

namespace resweld {

std::optional<include_line> read_include_line(std::string_view directive) {
    // Without a "#", find gives npos and npos + 1 wraps to 0, so the text is read from its start.
    std::size_t i = directive.find('#') + 1;
    while (i < directive.size() && is_line_blank(directive[i])) ++i;
    const std::size_t word = i;
    while (i < directive.size() && is_identifier_char(directive[i])) ++i;
    // The whole identifier is compared, so "include_next" is refused.
    if (directive.substr(word, i - word) != "include") return std::nullopt;
    while (i < directive.size() && is_line_blank(directive[i])) ++i;
    if (i == directive.size() || (directive[i] != '"' && directive[i] != '<')) return std::nullopt;
    const bool quoted = directive[i] == '"';
    const std::size_t end = directive.find(quoted ? '"' : '>', i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return include_line{std::string(directive.substr(i + 1, end - i - 1)), quoted};
}

}  // namespace resweld
