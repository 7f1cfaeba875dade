#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "xxh64.h"

namespace resweld {
namespace {

// The buffer of xxHash's own sanity check: 101 bytes, each the top byte of
// a 32-bit value that starts at 2654435761 and is squared each time.
std::string sanity_buffer() {
    std::string bytes;
    std::uint32_t generator = 2654435761U;
    for (int i = 0; i < 101; ++i) {
        bytes += static_cast<char>(generator >> 24);
        generator *= generator;
    }
    return bytes;
}

constexpr std::uint64_t prime_seed = 2654435761U;

struct vector_case {
    std::size_t length;
    std::uint64_t seed;
    std::uint64_t digest;
};

// The published test vectors: the empty input, one byte, 14 bytes (the
// tail of 8 and 4 and single bytes) and 101 (three stripes and a tail),
// each with seed 0 and with the prime as seed.
const vector_case published[] = {
    {0, 0, 0xEF46DB3751D8E999ULL},   {0, prime_seed, 0xAC75FDA2929B17EFULL},
    {1, 0, 0x4FCE394CC88952D8ULL},   {1, prime_seed, 0x739840CB819FA723ULL},
    {14, 0, 0xCFFA8DB881BC3A3DULL},  {14, prime_seed, 0x5B9611585EFCC9CBULL},
    {101, 0, 0x0EAB543384F878ADULL}, {101, prime_seed, 0xCAA65939306F1E21ULL},
};

TEST(xxh64, gives_the_published_test_vectors) {
    const std::string buffer = sanity_buffer();
    for (const vector_case& c : published) {
        EXPECT_EQ(xxh64_of(buffer.substr(0, c.length), c.seed), c.digest)
            << c.length << " bytes, seed " << c.seed;
    }
}

TEST(xxh64, gives_the_same_value_however_the_bytes_are_split) {
    const std::string buffer = sanity_buffer();
    for (const vector_case& c : published) {
        const std::string bytes = buffer.substr(0, c.length);
        for (std::size_t block : {1, 3, 7, 31, 32, 33, 64}) {
            xxh64 digest(c.seed);
            for (std::size_t at = 0; at < bytes.size(); at += block) {
                digest.update(std::string_view(bytes).substr(at, block));
            }
            EXPECT_EQ(digest.value(), c.digest) << c.length << " bytes in blocks of " << block;
        }
    }
}

TEST(xxh64, gives_a_value_midway_and_goes_on) {
    const std::string buffer = sanity_buffer();
    xxh64 digest;
    digest.update(buffer.substr(0, 14));
    EXPECT_EQ(digest.value(), 0xCFFA8DB881BC3A3DULL);
    digest.update(buffer.substr(14));
    EXPECT_EQ(digest.value(), 0x0EAB543384F878ADULL);
}

// Lengths around every stripe and tail boundary, one byte apart: a byte
// left out or read twice changes the value.
TEST(xxh64, tells_every_length_and_every_byte_apart) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i * 37 + 11);
    std::uint64_t previous = xxh64_of("");
    for (std::size_t length = 1; length <= bytes.size(); ++length) {
        const std::uint64_t value = xxh64_of(bytes.substr(0, length));
        EXPECT_NE(value, previous) << length;
        std::string flipped = bytes.substr(0, length);
        flipped[length / 2] ^= 1;
        EXPECT_NE(xxh64_of(flipped), value) << length;
        previous = value;
    }
}

}  // namespace
}  // namespace resweld
