// Feeds arbitrary bytes as an ALI file to b_name and compares its answer
// with a plain model of the unit-line rule: the file's lines, a CR before
// the LF dropped, cut into pieces of 256; the first piece that is at least
// 5 long, starts with "U " and holds a "%" at position 4 or later names the
// unit, up to that "%".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "main_unit.h"
#include "check.h"

namespace {

std::vector<std::string> pieces_of(const std::string& data) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(data.substr(start));
            break;
        }
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    std::vector<std::string> pieces;
    for (const std::string& line : lines) {
        if (line.empty()) pieces.push_back(line);
        for (std::size_t at = 0; at < line.size(); at += 256) pieces.push_back(line.substr(at, 256));
    }
    return pieces;
}

std::string model_b_name(const std::string& data) {
    for (const std::string& piece : pieces_of(data)) {
        if (piece.size() < 5 || piece[0] != 'U' || piece[1] != ' ') continue;
        for (std::size_t k = 3; k < piece.size(); ++k) {
            if (piece[k] == '%') return "b~" + piece.substr(2, k - 2) + ".adb";
        }
    }
    return "";
}

const std::string& scratch_file() {
    static const std::string name = "/tmp/resweld-fuzz-" + std::to_string(::getpid()) + ".ali";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);

    const std::string name = resweld::b_name(scratch_file());
    FUZZ_CHECK(name == model_b_name(bytes));
    // The name comes out of one piece: never more than 254 characters.
    FUZZ_CHECK(name.size() <= 2 + 254 + 4);
    if (!name.empty()) {
        FUZZ_CHECK(name.compare(0, 2, "b~") == 0);
        FUZZ_CHECK(name.find('\n') == std::string::npos);
    }
    return 0;
}
