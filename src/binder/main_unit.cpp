#include "binder/main_unit.h"

#include <cstdio>
#include <memory>

namespace resweld {

std::optional<std::string> unit_name_of_line(std::string_view line) {
    if (line.size() < 5 || line.substr(0, 2) != "U ") return std::nullopt;
    // Searching from position 4 on: a "%" at position 3 belongs to the name.
    std::size_t percent = line.find('%', 3);
    if (percent == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(2, percent - 2));
}

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Delivers the lines of a file in pieces of at most ali_line_buffer
// characters. Lines end at LF; a CR right before the LF is dropped.
class piece_reader {
public:
    explicit piece_reader(std::FILE* file) : file_(file) {}

    bool next(std::string& piece) {
        piece.clear();
        if (at_end_) return false;
        for (;;) {
            int c = pending_ >= 0 ? pending_ : std::getc(file_);
            pending_ = -1;
            if (c == EOF) {
                at_end_ = true;
                return !piece.empty();
            }
            if (c == '\n') return true;
            if (c == '\r') {
                int after = std::getc(file_);
                if (after == '\n') return true;
                pending_ = after;
            }
            if (piece.size() == ali_line_buffer) {
                // The line goes on in the next piece.
                pending_back(c);
                return true;
            }
            piece.push_back(static_cast<char>(c));
        }
    }

private:
    // Only one character of look-ahead is kept: a CR's follower, or the
    // character that did not fit into a full piece.
    void pending_back(int c) {
        if (pending_ >= 0) std::ungetc(pending_, file_);
        pending_ = c;
    }

    std::FILE* file_;
    int pending_ = -1;
    bool at_end_ = false;
};

}  // namespace

std::string b_name(const std::string& ali_file) {
    try {
        // Binary, so that line ends are read the same way on every platform.
        std::unique_ptr<std::FILE, file_closer> file(std::fopen(ali_file.c_str(), "rb"));
        if (!file) return "";
        piece_reader reader(file.get());
        std::string piece;
        piece.reserve(ali_line_buffer);
        while (reader.next(piece)) {
            if (std::optional<std::string> unit = unit_name_of_line(piece)) {
                return "b~" + *unit + ".adb";
            }
        }
        return "";
    } catch (...) {
        return "";
    }
}

}  // namespace resweld
