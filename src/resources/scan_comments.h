#pragma once

// The scan's third stage: each comment becomes one blank. Strings are
// stepped over, so that "//" in a file name is no comment; a string ends
// at its quote or the line's end.

namespace resweld {

template <class next_stage>
class scan_comments {
public:
    explicit scan_comments(next_stage& next) : next_(next) {}

    void put(char c) {
        switch (commenting_) {
            case commented::CODE:
                if (c == '/') {
                    commenting_ = commented::SLASH;
                } else {
                    if (c == '"') commenting_ = commented::STRING;
                    next_.put(c);
                }
                break;
            case commented::SLASH:
                if (c == '/' || c == '*') {
                    commenting_ = c == '/' ? commented::LINE : commented::BLOCK;
                    next_.put(' ');
                } else {
                    commenting_ = commented::CODE;
                    next_.put('/');
                    put(c);
                }
                break;
            case commented::STRING:
                if (c == '\\') {
                    commenting_ = commented::STRING_BACKSLASH;
                } else if (c == '"' || c == '\n') {
                    commenting_ = commented::CODE;
                }
                next_.put(c);
                break;
            case commented::STRING_BACKSLASH:
                commenting_ = c == '\n' ? commented::CODE : commented::STRING;
                next_.put(c);
                break;
            case commented::LINE:
                if (c == '\n') {
                    commenting_ = commented::CODE;
                    next_.put(c);
                }
                break;
            case commented::BLOCK:
                if (c == '*') commenting_ = commented::BLOCK_STAR;
                break;
            case commented::BLOCK_STAR:
                commenting_ = c == '/' ? commented::CODE
                              : c == '*' ? commented::BLOCK_STAR
                                         : commented::BLOCK;
                break;
        }
    }

    void finish() {
        if (commenting_ == commented::SLASH) next_.put('/');
        commenting_ = commented::CODE;
        next_.finish();
    }

private:
    enum class commented { CODE, SLASH, STRING, STRING_BACKSLASH, LINE, BLOCK, BLOCK_STAR };

    next_stage& next_;
    commented commenting_ = commented::CODE;
};

}  // namespace resweld
