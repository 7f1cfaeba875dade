#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace resweld {

// What a unit that is no character becomes: half a surrogate pair, an odd
// last byte.
constexpr char32_t replacement_character = 0xFFFD;

// UTF-16 read a byte at a time, so that a stream needs no buffer of its
// own: each byte passes the code points it completes to `put`.
class utf16_decoder {
public:
    explicit utf16_decoder(bool little_endian = true) : little_(little_endian) {}

    // None, one, or two code points: a high surrogate that no low one
    // follows, then the character after it.
    template <class put_fn>
    void byte(unsigned char b, put_fn&& put) {
        if (!odd_) {
            first_ = b;
            odd_ = true;
            return;
        }
        odd_ = false;
        const char32_t unit = little_ ? (char32_t(b) << 8) | first_ : (char32_t(first_) << 8) | b;
        if (unit >= 0xDC00 && unit < 0xE000 && high_ != 0) {
            put(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
            high_ = 0;
            return;
        }
        if (high_ != 0) put(replacement_character);
        high_ = 0;
        if (unit >= 0xD800 && unit < 0xDC00) {
            high_ = unit;
        } else {
            put(unit >= 0xDC00 && unit < 0xE000 ? replacement_character : unit);
        }
    }

    // At the end of the text: what is left of a pair or of a unit.
    template <class put_fn>
    void finish(put_fn&& put) {
        if (high_ != 0) put(replacement_character);
        if (odd_) put(replacement_character);
        high_ = 0;
        odd_ = false;
    }

private:
    bool little_;
    bool odd_ = false;
    unsigned char first_ = 0;
    char32_t high_ = 0;
};

// The UTF-8 bytes of the code point `c`, one at a time to `put`.
template <class put_fn>
void utf8_bytes(char32_t c, put_fn&& put) {
    if (c < 0x80) {
        put(static_cast<char>(c));
    } else if (c < 0x800) {
        put(static_cast<char>(0xC0 | (c >> 6)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        put(static_cast<char>(0xE0 | (c >> 12)));
        put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        put(static_cast<char>(0xF0 | (c >> 18)));
        put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A UTF-16 text (its byte-order mark says little or big endian) as UTF-8
// without a mark; empty for any other text.
std::optional<std::string> utf16_as_utf8(std::string_view bytes);

}  // namespace resweld
