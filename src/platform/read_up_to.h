#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace resweld::platform {

// Reads up to `limit` bytes through `read_some(buffer, count)`, which
// delivers at most `count` bytes and 0 at the end. The buffer grows with
// the text, so a small file costs little whatever the limit, and a large
// one at most twice its size.
template <typename ReadSome>
std::string read_up_to(std::size_t limit, ReadSome read_some) {
    constexpr std::size_t first_request = 64 * 1024;
    std::string text;
    while (text.size() < limit) {
        std::size_t got = text.size();
        std::size_t wanted = std::min(limit - got, std::max(first_request, got));
        text.resize(got + wanted);
        std::size_t n = read_some(&text[got], wanted);
        text.resize(got + n);
        if (n == 0) break;
    }
    return text;
}

}  // namespace resweld::platform
