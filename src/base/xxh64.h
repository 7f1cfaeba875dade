#pragma once

// XXH64, the 64-bit digest of the xxHash family: fast and well spread, for
// telling whether a file's bytes changed, not for security. Fed in blocks
// of any size; the value is the same however the bytes were split.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace resweld {

class xxh64 {
public:
    explicit xxh64(std::uint64_t seed = 0);

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }

    // The digest of everything given so far; more may follow.
    std::uint64_t value() const;

private:
    std::uint64_t seed_;
    std::uint64_t lanes_[4];
    std::uint64_t total_ = 0;
    // The bytes of a stripe not yet complete.
    unsigned char pending_[32];
    std::size_t pending_size_ = 0;
};

std::uint64_t xxh64_of(std::string_view bytes, std::uint64_t seed = 0);

}  // namespace resweld
