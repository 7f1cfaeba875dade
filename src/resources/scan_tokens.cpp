#include "scan_tokens.h"

namespace resweld {

std::optional<std::string> included_name(std::string_view line) {
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    auto is_identifier = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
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

}  // namespace resweld
