#pragma once

// The character classes of C, in the C locale whatever the user's, as the
// preprocessor, windres's lexer and the scan of scripts read text.

namespace resweld {

// White space: what isspace() takes in the C locale.
inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// White space within one line: all of it but the line feed.
inline bool is_line_blank(char c) { return c != '\n' && is_space(c); }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a C identifier (a macro's name, a directive's) is made of.
inline bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

}  // namespace resweld
