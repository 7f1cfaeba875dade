#include "main_unit.h"

#include <memory>

#include "platform.h"

namespace resweld {

std::optional<std::string> unit_name_of_line(std::string_view line) {
    if (line.size() < 5 || line.substr(0, 2) != "U ") return std::nullopt;
    // Searching from position 4 on: a "%" at position 3 belongs to the name.
    std::size_t percent = line.find('%', 3);
    if (percent == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(2, percent - 2));
}

namespace {

constexpr int end_of_file = -1;

// The file's bytes one at a time, read in blocks, so that a line of any
// length costs no more memory than one block and one piece. One byte can
// be given back, as with ungetc.
class byte_reader {
public:
    explicit byte_reader(platform::input_file& file) : file_(file) {}

    int next() {
        if (given_back_ != end_of_file) {
            int c = given_back_;
            given_back_ = end_of_file;
            return c;
        }
        if (at_ == filled_) {
            if (ended_) return end_of_file;
            filled_ = file_.read(block_, sizeof block_);
            at_ = 0;
            if (filled_ == 0) {
                ended_ = true;
                return end_of_file;
            }
        }
        return static_cast<unsigned char>(block_[at_++]);
    }

    void give_back(int c) { given_back_ = c; }

private:
    platform::input_file& file_;
    char block_[64 * 1024];
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
    int given_back_ = end_of_file;
};

// Delivers the lines of a file in pieces of at most ali_line_buffer
// characters. Lines end at LF; a CR right before the LF is dropped.
class piece_reader {
public:
    explicit piece_reader(platform::input_file& file) : bytes_(file) {}

    bool next(std::string& piece) {
        piece.clear();
        if (at_end_) return false;
        for (;;) {
            int c = pending_ != none ? pending_ : bytes_.next();
            pending_ = none;
            if (c == end_of_file) {
                at_end_ = true;
                return !piece.empty();
            }
            if (c == '\n') return true;
            if (c == '\r') {
                int after = bytes_.next();
                if (after == '\n') return true;
                pending_ = after;
            }
            if (piece.size() == ali_line_buffer) {
                // The line goes on in the next piece.
                if (pending_ != none) bytes_.give_back(pending_);
                pending_ = c;
                return true;
            }
            piece.push_back(static_cast<char>(c));
        }
    }

private:
    // Only one character of look-ahead is kept: a CR's follower, or the
    // character that did not fit into a full piece.
    static constexpr int none = -2;

    byte_reader bytes_;
    int pending_ = none;
    bool at_end_ = false;
};

}  // namespace

std::string b_name(const std::string& ali_file) {
    try {
        std::unique_ptr<platform::input_file> file = platform::open_input(ali_file);
        piece_reader reader(*file);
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

std::string gnatbind_name(const std::string& ali_file) {
    const std::string name = platform::file_stem(ali_file);
    if (name.empty()) return "";
    return "b~" + name + ".adb";
}

}  // namespace resweld
