// Hostile inputs that need POSIX to check: the peak memory of a whole run,
// and file names that are bytes beyond ASCII.
#include <string>
#include <vector>

#include "binder_file.h"
#include "support/support.h"

namespace resweld {
namespace {

struct measured_run {
    int status;
    long peak_kb;  // the tool's maximum resident set size
};

// Runs the built tool in `dir` under /usr/bin/time, which reports the
// tool's peak memory. The tool is not started straight from this process:
// a child's peak counts the pages it shares with its parent until it
// execs, and this process may hold far more than the tool ever will.
measured_run measure(const test::fs::path& dir, const std::vector<std::string>& args) {
    const test::fs::path peak_file = dir / "peak.txt";
    std::vector<std::string> command{"-f", "%M", "-o", peak_file.string(), RESWELD_TOOL};
    command.insert(command.end(), args.begin(), args.end());
    test::process_result r = test::run_process("/usr/bin/time", command, dir);
    // After a failing command the figure comes on a line of its own, last.
    std::string report = test::read_file(peak_file);
    while (!report.empty() && report.back() == '\n') report.pop_back();
    return {r.status, std::stol(report.substr(report.rfind('\n') + 1))};
}

constexpr std::size_t ten_mb = 10 * 1024 * 1024;
// Far less than the 10 MB that holding such a file in memory would cost,
// far more than the run-to-run noise of the peak.
constexpr long allowed_growth_kb = 3 * 1024;
// What AddressSanitizer adds to holding `kb`: a byte of shadow for each 8.
constexpr long sanitizer_shadow_kb(long kb) {
#ifdef __SANITIZE_ADDRESS__
    return kb / 8;
#else
    static_cast<void>(kb);
    return 0;
#endif
}

class hostile_posix_input : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        // Under AddressSanitizer freed memory would otherwise stay held for
        // a while, and count in the peak as it never does in the tool.
        env("ASAN_OPTIONS", "quarantine_size_mb=0");
        install_double("gnatlink");
        test::write_file(dir / "small.ali", "U hello%b\n");
        test::write_file(dir / "b~hello.adb", "   --   hello.rbj\n");
    }

    long baseline_kb() {
        measured_run small = measure(dir, {"small.ali"});
        EXPECT_EQ(small.status, 0);
        return small.peak_kb;
    }
};

TEST_F(hostile_posix_input, ali_line_of_10_mb_is_read_in_pieces_without_growing_memory) {
    // One line, no line end; its last piece is the unit line.
    test::write_file(dir / "huge.ali", std::string(ten_mb, 'x') + "U hello%b");
    const long base = baseline_kb();
    measured_run huge = measure(dir, {"huge.ali"});
    EXPECT_EQ(huge.status, 0);
    EXPECT_EQ(runs(), (std::vector<std::string>{"gnatlink [small.ali]", "gnatlink [huge.ali]"}));
    EXPECT_LT(huge.peak_kb - base, allowed_growth_kb) << huge.peak_kb << " KB against " << base;
}

// The whole file is held twice, as read and as patched, and no more.
TEST_F(hostile_posix_input, binder_file_of_10_mb_is_patched_in_twice_its_size) {
    install_double("rcl");
    test::write_file(dir / "hello.rc", "script\n");
    const long base = baseline_kb();
    const std::string filler(ten_mb, '-');
    test::write_file(dir / "b~hello.adb", "   --   hello.rc\n" + filler);
    measured_run huge = measure(dir, {"small.ali"});
    EXPECT_EQ(huge.status, 0);
    EXPECT_TRUE(test::read_file(dir / "b~hello.adb") == "   --   hello.rbj\n" + filler);
    EXPECT_EQ(runs(), (std::vector<std::string>{"gnatlink [small.ali]",
                                                "rcl [-i] [hello.rc] [-o] [hello.rbj]",
                                                "gnatlink [small.ali]"}));
    const long twice_kb = 2 * static_cast<long>(ten_mb / 1024);
    EXPECT_LT(huge.peak_kb - base, twice_kb + sanitizer_shadow_kb(twice_kb) + allowed_growth_kb)
        << huge.peak_kb << " KB against " << base;
}

// Past the cap a file is refused whatever its size, having cost no more
// than the cap: a file of 1 GiB (sparse, so cheap to make) is not read
// whole.
TEST_F(hostile_posix_input, binder_file_past_the_cap_is_refused_before_any_tool) {
    install_double("rcl");
    test::write_file(dir / "hello.rc", "script\n");
    const long base = baseline_kb();
    test::write_file(dir / "b~hello.adb", "   --   hello.rc\n");
    test::fs::resize_file(dir / "b~hello.adb", std::uintmax_t{1} << 30);
    measured_run huge = measure(dir, {"small.ali"});
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink [small.ali]"});
    EXPECT_EQ(test::fs::file_size(dir / "b~hello.adb"), std::uintmax_t{1} << 30);
    const long cap_kb = static_cast<long>(binder_file_cap / 1024);
    EXPECT_LT(huge.peak_kb - base, 2 * cap_kb) << huge.peak_kb << " KB against " << base;
}

// File names are bytes here: a unit name in ISO 8859-1 reaches the file
// system, the echo lines and the tools' arguments unchanged, and the binder
// file's capitals are folded to it.
TEST_F(hostile_posix_input, latin1_unit_name_names_its_files_byte_for_byte) {
    install_double("rcl");
    const std::string unit = "h\xe9llo";
    test::write_file(dir / "main.ali", "U " + unit + "%b\n");
    test::write_file(dir / ("b~" + unit + ".adb"), "   --   H\xc9LLO.rc\n");
    test::write_file(dir / (unit + ".rc"), "script\n");
    test::process_result r = resweld({"main.ali"});
    EXPECT_EQ(r.out, "rcl -i " + unit + ".rc -o " + unit + ".rbj\ngnatlink main.ali\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(dir / ("b~" + unit + ".adb")), "   --   H\xc9LLO.rbj\n");
    EXPECT_TRUE(test::fs::exists(dir / (unit + ".rbj")));
}

}  // namespace
}  // namespace resweld
