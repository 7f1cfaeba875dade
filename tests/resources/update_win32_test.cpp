// Time stamps at the edges of what Windows can break down into calendar
// fields: the run time's calendar holds 1970 to the year 3000, so earlier
// and later stamps all count as older than any other.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform.h"
#include "update.h"
#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

namespace fs = test::fs;

constexpr std::int64_t T = 1700000000;             // 2023-11-14
constexpr std::int64_t year_1966 = -100000000;
constexpr std::int64_t last_of_3000 = 32535215998;  // 3000-12-31 23:59:58
constexpr std::int64_t early_3001 = 32535302400;    // 3001-01-02 00:00:00
constexpr std::int64_t year_3005 = 32661446400;

TEST(split_utc, covers_1970_to_the_year_3000) {
    EXPECT_FALSE(platform::split_utc(-1));
    EXPECT_FALSE(platform::split_utc(year_1966));
    EXPECT_FALSE(platform::split_utc(early_3001));
    EXPECT_FALSE(platform::split_utc(year_3005));

    std::optional<platform::calendar_time> first = platform::split_utc(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->year, 1970);
    EXPECT_EQ(first->day, 1);
    std::optional<platform::calendar_time> last = platform::split_utc(last_of_3000 + 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->year, 3000);
    EXPECT_EQ(last->month, 12);
    EXPECT_EQ(last->day, 31);
    EXPECT_EQ(last->hour, 23);
    EXPECT_EQ(last->minute, 59);
    EXPECT_EQ(last->second, 59);
}

struct order_case {
    std::int64_t source, target;
    bool newer;
};

void PrintTo(const order_case& c, std::ostream* os) { *os << c.source << " vs " << c.target; }

class edge_order : public ::testing::TestWithParam<order_case> {};

TEST_P(edge_order, stamps_outside_the_calendar_are_older_than_all_others) {
    EXPECT_EQ(stamp_is_newer(GetParam().source, GetParam().target), GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(
    stamps, edge_order,
    ::testing::Values(order_case{-2, year_1966, false}, order_case{year_1966, -2, false},
                      order_case{T, -2, true}, order_case{-2, T, false},
                      order_case{0, -2, true}, order_case{last_of_3000, last_of_3000 - 2, true},
                      order_case{early_3001, T, false}, order_case{T, early_3001, true},
                      order_case{year_3005, -2, false}));

// Files whose times lie outside what the host's file system may hold. Under
// wine that is ext4 (1901 to 2446); RESWELD_TEST_WIDE_TIME_DIR then names
// a directory on one that holds them all.
class wide_time : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const std::string& tool : tool_programs()) install_double(tool);
        work_ = dir;
        if (const char* root = std::getenv("RESWELD_TEST_WIDE_TIME_DIR")) {
            work_ = fs::path(root) / dir.filename();
            fs::create_directories(work_);
            fs::current_path(work_);
        }
    }

    void TearDown() override {
        fs::current_path(dir);
        if (work_ != dir) {
            std::error_code ignored;
            fs::remove_all(work_, ignored);
        }
        sandbox::TearDown();
    }

    // Creates `name` with the last-write time `ticks` (100 ns since 1601).
    void place_ticks(const std::string& name, std::uint64_t ticks) {
        test::write_file(work_ / name, name + "\n");
        HANDLE file = CreateFileA((work_ / name).string().c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
        CloseHandle(file);
    }

    // Creates `name` with the time `stamp` and makes sure the file system
    // kept it.
    void place(const std::string& name, std::int64_t stamp) {
        test::write_file(work_ / name, name + "\n");
        test::set_stamp(work_ / name, stamp);
        if (platform::file_stamp(name) != stamp) {
            throw std::runtime_error("the file system under " + work_.string() +
                                     " cannot hold the time " + std::to_string(stamp) +
                                     "; set RESWELD_TEST_WIDE_TIME_DIR to a directory on one "
                                     "that can");
        }
    }

    fs::path work_;
};

TEST_F(wide_time, stamps_are_whole_seconds_with_the_fraction_dropped) {
    constexpr std::uint64_t second = 10000000;
    constexpr std::uint64_t epoch = 11644473600 * second;  // 1970 in FILETIME units
    const struct {
        std::uint64_t ticks;
        std::int64_t stamp;
    } cases[] = {
        {epoch, 0},
        {epoch + T * second + second - 1, T},
        {epoch - 2 * second + second / 2, -2},  // 1969-12-31 23:59:58.5
        {epoch - 100000000 * second, year_1966},
        {epoch + year_3005 * second + 1, year_3005},
    };
    for (const auto& c : cases) {
        place_ticks("f", c.ticks);
        EXPECT_EQ(platform::file_stamp("f"), c.stamp) << c.ticks;
    }
}

struct edge_case {
    std::string name;
    std::int64_t rc, rbj;
    bool rebuilt;
};

void PrintTo(const edge_case& c, std::ostream* os) { *os << c.name; }

class edge_update : public wide_time, public ::testing::WithParamInterface<edge_case> {};

TEST_P(edge_update, compares_real_file_times) {
    place("hello.rc", GetParam().rc);
    place("hello.rbj", GetParam().rbj);
    run_context context;
    update("hello", resource_kind::RC, context);
    std::vector<std::string> expected;
    if (GetParam().rebuilt) expected.push_back("rcl [-i] [hello.rc] [-o] [hello.rbj]");
    EXPECT_EQ(runs(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    files, edge_update,
    ::testing::Values(
        // Both before 1970: equally old, however far apart.
        edge_case{"both_before_1970", -2, year_1966, false},
        edge_case{"object_before_1970", T, -2, true},
        edge_case{"script_before_1970", -2, T, false},
        edge_case{"both_in_the_year_3000", last_of_3000, last_of_3000 - 2, true},
        edge_case{"script_after_3000", year_3005, T, false},
        edge_case{"object_after_3000", T, year_3005, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resweld
