#pragma once

#include <string>
#include <string_view>

namespace resweld {

// Lower-case folding by ISO 8859-1: A-Z and 0xC0-0xDE except 0xD7 move up
// by 0x20; every other byte stays.
inline char fold_byte(char c) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
        return static_cast<char>(b + 0x20);
    }
    return c;
}

// The bytes folded to lower case, same length.
std::string to_string(std::string_view bytes);

// Whether `bytes`, folded, equal `pattern` as it stands.
inline bool fold_equals(std::string_view bytes, std::string_view pattern) {
    if (bytes.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (fold_byte(bytes[i]) != pattern[i]) return false;
    }
    return true;
}

// Whether `text` ends in `suffix` (lower case), folded; the whole of
// `text` counts, as windres reads ".res" as a compiled resource.
inline bool ends_with_folded(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           fold_equals(text.substr(text.size() - suffix.size()), suffix);
}

// ASCII letters only, for names as a case-insensitive file system compares
// them: there a byte above 0x7F is part of a UTF-8 character, which the
// ISO 8859-1 fold above would change.
inline char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are one name to such a file system.
inline bool same_in_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    }
    return true;
}

}  // namespace resweld
