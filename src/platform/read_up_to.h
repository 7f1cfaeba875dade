#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace resweld::platform {

// The size of the blocks that read_up_to() starts with.
constexpr std::size_t read_block = 64 * 1024;

// Reads up to `limit` bytes through `read_some(buffer, count)`, which
// delivers at most `count` bytes and 0 at the end. The bytes go into blocks
// that double in size, each left untouched until read into, and are then
// joined into one string of the exact length, each block freed once
// copied. So a small file costs little whatever the limit, and a large one
// never holds more than about one and a half times its size. `first` is
// the first block's size (a file's known size, say), the next ones at
// least read_block.
template <typename ReadSome>
std::string read_up_to(std::size_t limit, ReadSome read_some, std::size_t first = read_block) {
    std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> blocks;
    std::size_t total = 0;
    bool ended = false;
    while (total < limit && !ended) {
        const std::size_t wanted = blocks.empty() ? std::max<std::size_t>(first, 1)
                                                  : std::max(read_block, total);
        const std::size_t size = std::min(limit - total, wanted);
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
