#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace resweld::platform {

// Reads up to `limit` bytes through `read_some(buffer, count)`, which
// delivers at most `count` bytes and 0 at the end. The bytes go into blocks
// that double in size, each left untouched until read into, and are then
// joined into one string of the exact length, each block freed once
// copied. So a small file costs little whatever the limit, and a large one
// never holds more than about one and a half times its size.
template <typename ReadSome>
std::string read_up_to(std::size_t limit, ReadSome read_some) {
    constexpr std::size_t first_block = 64 * 1024;
    std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> blocks;
    std::size_t total = 0;
    bool ended = false;
    while (total < limit && !ended) {
        const std::size_t size = std::min(limit - total, std::max(first_block, total));
        std::unique_ptr<char[]> block(new char[size]);
        std::size_t filled = 0;
        while (filled < size) {
            std::size_t n = read_some(block.get() + filled, size - filled);
            if (n == 0) {
                ended = true;
                break;
            }
            filled += n;
        }
        total += filled;
        blocks.emplace_back(std::move(block), filled);
    }
    std::string text;
    text.reserve(total);
    for (auto& [block, filled] : blocks) {
        text.append(block.get(), filled);
        block.reset();
    }
    return text;
}

}  // namespace resweld::platform
