#include "xxh64.h"

#include <cstring>

namespace resweld {

namespace {

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ULL;

constexpr std::size_t stripe = 32;

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian whatever the machine, as the algorithm reads its input:
// one load where the machine is little-endian.
std::uint64_t read64(const unsigned char* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
#else
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
#endif
}

std::uint32_t read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
    return rotl(lane + input * prime2, 31) * prime1;
}

std::uint64_t merge(std::uint64_t acc, std::uint64_t lane) {
    return (acc ^ round(0, lane)) * prime1 + prime4;
}

void consume(std::uint64_t (&lanes)[4], const unsigned char* p) {
    lanes[0] = round(lanes[0], read64(p));
    lanes[1] = round(lanes[1], read64(p + 8));
    lanes[2] = round(lanes[2], read64(p + 16));
    lanes[3] = round(lanes[3], read64(p + 24));
}

}  // namespace

xxh64::xxh64(std::uint64_t seed)
    : seed_(seed), lanes_{seed + prime1 + prime2, seed + prime2, seed, seed - prime1} {}

void xxh64::update(const void* data, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    total_ += size;
    if (pending_size_ > 0) {
        const std::size_t taken = size < stripe - pending_size_ ? size : stripe - pending_size_;
        std::memcpy(pending_ + pending_size_, p, taken);
        pending_size_ += taken;
        p += taken;
        size -= taken;
        if (pending_size_ < stripe) return;
        consume(lanes_, pending_);
        pending_size_ = 0;
    }
    // Locals, so that the compiler keeps the lanes in registers.
    std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
    for (; size >= stripe; p += stripe, size -= stripe) consume(lanes, p);
    std::memcpy(lanes_, lanes, sizeof lanes);
    if (size > 0) {
        std::memcpy(pending_, p, size);
        pending_size_ = size;
    }
}

std::uint64_t xxh64::value() const {
    std::uint64_t acc;
    if (total_ >= stripe) {
        acc = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
        for (std::uint64_t lane : lanes_) acc = merge(acc, lane);
    } else {
        acc = seed_ + prime5;
    }
    acc += total_;
    const unsigned char* p = pending_;
    std::size_t left = pending_size_;
    for (; left >= 8; p += 8, left -= 8) acc = rotl(acc ^ round(0, read64(p)), 27) * prime1 + prime4;
    if (left >= 4) {
        acc = rotl(acc ^ read32(p) * prime1, 23) * prime2 + prime3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) acc = rotl(acc ^ *p * prime5, 11) * prime1;
    acc ^= acc >> 33;
    acc *= prime2;
    acc ^= acc >> 29;
    acc *= prime3;
    acc ^= acc >> 32;
    return acc;
}

std::uint64_t xxh64_of(std::string_view bytes, std::uint64_t seed) {
    xxh64 digest(seed);
    digest.update(bytes);
    return digest.value();
}

}  // namespace resweld
