#pragma once

// The scan's first stage: a script's bytes as the UTF-8 text they hold. A
// byte-order mark is no text; the one of UTF-16 (little or big endian)
// says how to read the rest, a unit that is no character as U+FFFD.

#include <string>

#include "utf16.h"

namespace resweld {

// Hands each byte of text to `next.put(char)`, and `next.finish()` at the end.
template <class next_stage>
class scan_encoding {
public:
    explicit scan_encoding(next_stage& next) : next_(next) {}

    void byte(char b) {
        switch (encoding_) {
            case text_encoding::UNKNOWN:
                detect(b);
                break;
            case text_encoding::UTF8:
                next_.put(b);
                break;
            case text_encoding::UTF16:
                utf16_.byte(static_cast<unsigned char>(b), [this](char32_t c) { code_point(c); });
                break;
        }
    }

    void finish() {
        if (encoding_ == text_encoding::UNKNOWN) {
            encoding_ = text_encoding::UTF8;
            for (char c : head_) next_.put(c);
        }
        if (encoding_ == text_encoding::UTF16) utf16_.finish([this](char32_t c) { code_point(c); });
        next_.finish();
    }

private:
    enum class text_encoding { UNKNOWN, UTF8, UTF16 };

    void detect(char b) {
        head_ += b;
        static const std::string utf8_mark = "\xEF\xBB\xBF";
        if (utf8_mark.compare(0, head_.size(), head_) == 0) {
            if (head_.size() == utf8_mark.size()) {
                encoding_ = text_encoding::UTF8;
                head_.clear();
            }
            return;
        }
        if (head_.size() == 1 && (head_ == "\xFF" || head_ == "\xFE")) return;
        if (head_ == "\xFF\xFE" || head_ == "\xFE\xFF") {
            encoding_ = text_encoding::UTF16;
            utf16_ = utf16_decoder(head_[0] == '\xFF');
            head_.clear();
            return;
        }
        encoding_ = text_encoding::UTF8;
        std::string bytes;
        bytes.swap(head_);
        for (char c : bytes) next_.put(c);
    }

    void code_point(char32_t c) {
        utf8_bytes(c, [this](char b) { next_.put(b); });
    }

    next_stage& next_;
    text_encoding encoding_ = text_encoding::UNKNOWN;
    std::string head_;
    utf16_decoder utf16_;
};

}  // namespace resweld
