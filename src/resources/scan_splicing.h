/*
 * Characters go one at a time to the next stage, except that a backslash, and a carriage return
 * after it, are held until the following character shows whether they end a line. If they do, they
 * are dropped with the newline; otherwise they go on unchanged. finish() must come last, to
 * release what is still held.
 */
#pragma once

// The scan's second stage: both preprocessors the tools use join a line
// ending in a backslash to the next before anything else.

namespace resweld {

template <class next_stage>
class scan_splicing {
public:
    explicit scan_splicing(next_stage& next) : next_(next) {}

    void put(char c) {
        switch (splicing_) {
            case spliced::NONE:
                if (c == '\\') {
                    splicing_ = spliced::BACKSLASH;
                } else {
                    next_.put(c);
                }
                break;
            case spliced::BACKSLASH:
                if (c == '\n') {
                    splicing_ = spliced::NONE;
                } else if (c == '\r') {
                    splicing_ = spliced::BACKSLASH_CR;
                } else if (c == '\\') {
                    // The earlier backslash goes on and this one is held instead: of two before a
                    // newline, only the second is dropped.
                    next_.put('\\');
                } else {
                    splicing_ = spliced::NONE;
                    next_.put('\\');
                    next_.put(c);
                }
                break;
            case spliced::BACKSLASH_CR:
                splicing_ = spliced::NONE;
                if (c != '\n') {
                    next_.put('\\');
                    next_.put('\r');
                    // Read afresh from NONE, since this character may itself be a backslash that
                    // joins lines.
                    put(c);
                }
                break;
        }
    }

    void finish() {
        if (splicing_ != spliced::NONE) next_.put('\\');
        if (splicing_ == spliced::BACKSLASH_CR) next_.put('\r');
        splicing_ = spliced::NONE;
        next_.finish();
    }

private:
    enum class spliced { NONE, BACKSLASH, BACKSLASH_CR };

    next_stage& next_;
    spliced splicing_ = spliced::NONE;
};

}  // namespace resweld
