#pragma once

#include <cstddef>
#include <string_view>

namespace resweld {

// Follows a binder text byte by byte and knows where the option text that
// the latest byte belongs to begins, so that a reference can name the
// whole path it stands in. On a line of gnatbind's option list ("   --   "
// and one linker option) the option begins after the "--" and the blanks
// that follow it. On any other line it begins after the line's last double
// quote so far, or without one at the line's first byte that is not a
// blank. Lines end at LF; a NUL ends a piece of text too, as it ends a
// linker option.
class option_text {
public:
    // `c` is the byte at `position` (from 0); bytes come in text order.
    void feed(char c, std::size_t position) {
        switch (state_) {
            case LEADING_BLANKS:
                if (c == ' ') {
                    start_ = position + 1;
                } else if (c == '-') {
                    state_ = DASH;
                } else {
                    state_ = CODE;
                }
                break;
            case DASH:
                if (c == '-') {
                    state_ = COMMENT_BLANKS;
                    start_ = position + 1;
                } else {
                    state_ = CODE;
                }
                break;
            case COMMENT_BLANKS:
                if (c == ' ') {
                    start_ = position + 1;
                } else {
                    state_ = COMMENT;
                }
                break;
            case COMMENT:
                break;
            case CODE:
                break;
        }
        if (c == '"' && state_ == CODE) start_ = position + 1;
        if (c == '\n' || c == '\0') {
            state_ = LEADING_BLANKS;
            start_ = position + 1;
        }
    }

    std::size_t start() const { return start_; }

private:
    enum state { LEADING_BLANKS, DASH, COMMENT_BLANKS, COMMENT, CODE };
    state state_ = LEADING_BLANKS;
    std::size_t start_ = 0;
};

// The directory a reference names its script in: the text from the start
// of its option up to the unit name that begins at `unit_begin`, when the
// byte before the unit name is "/" or a backslash. Empty for any other
// byte, and for "./" (and ".\" where a backslash separates directories),
// which name the working directory itself.
std::string_view reference_directory(std::string_view text, std::size_t option_start,
                                     std::size_t unit_begin);

}  // namespace resweld
