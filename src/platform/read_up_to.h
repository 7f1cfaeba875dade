#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

namespace resweld::platform {

// Reads up to `limit` bytes through `read_some(buffer, count)`, which
// delivers at most `count` bytes and 0 at the end. The requests go to a
// block that is never filled in beforehand: memory that no read reaches is
// never touched, so a small file costs a page or two whatever the limit
// (zeroing a 64 KiB block first cost a tenth of the tool's start-up).
template <typename ReadSome>
std::string read_up_to(std::size_t limit, ReadSome read_some) {
    constexpr std::size_t block_size = 64 * 1024;
    const std::unique_ptr<char[]> block(new char[std::min(limit, block_size)]);
    std::string text;
    while (text.size() < limit) {
        std::size_t n = read_some(block.get(), std::min(limit - text.size(), block_size));
        if (n == 0) break;
        text.append(block.get(), n);
    }
    return text;
}

}  // namespace resweld::platform
