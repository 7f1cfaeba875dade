#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "read_up_to.h"

namespace resweld {
namespace {

struct read_case {
    std::size_t size;      // of the file
    std::size_t limit;
    std::size_t per_read;  // the most one read delivers, as a pipe or a slow disk might
};

void PrintTo(const read_case& c, std::ostream* os) {
    *os << c.size << " bytes, limit " << c.limit << ", " << c.per_read << " a read";
}

class read_up_to_limit : public ::testing::TestWithParam<read_case> {};

TEST_P(read_up_to_limit, delivers_the_files_first_bytes_across_blocks_and_short_reads) {
    const read_case& c = GetParam();
    std::string file(c.size, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 + i / 251);
    std::size_t at = 0;
    std::size_t largest_request = 0;
    std::string text = platform::read_up_to(c.limit, [&](char* buffer, std::size_t count) {
        largest_request = std::max(largest_request, count);
        std::size_t n = std::min({count, c.per_read, file.size() - at});
        std::memcpy(buffer, file.data() + at, n);
        at += n;
        return n;
    });
    EXPECT_TRUE(text == file.substr(0, c.limit));
    EXPECT_LT(text.capacity() - text.size(), 64u);  // held once, not twice
    EXPECT_LE(largest_request, std::max<std::size_t>(c.limit, 1));
}

INSTANTIATE_TEST_SUITE_P(
    sizes, read_up_to_limit,
    ::testing::Values(read_case{0, 100, 100}, read_case{1, 100, 1},
                      read_case{65535, 1 << 20, 65536}, read_case{65536, 1 << 20, 65536},
                      read_case{65537, 1 << 20, 4096}, read_case{300001, 1 << 20, 7},
                      read_case{300001, 300001, 1 << 20}, read_case{300001, 300000, 1 << 20},
                      read_case{300001, 131073, 1000}, read_case{10, 0, 10}));

}  // namespace
}  // namespace resweld
