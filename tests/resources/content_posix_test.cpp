#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compile_record.h"
#include "platform.h"
#include "xxh64.h"
#include "support/support.h"

namespace resweld {
namespace {

constexpr std::int64_t T = 1700000000;

// What a link reads, traced: with a record that describes the object, an
// input is read only when its state moved, and then once.
class link_reads : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        if (std::system("/usr/bin/strace -o /dev/null /bin/true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "no strace, or it may not trace here";
        }
        // LeakSanitizer cannot work under ptrace (the sanitize build).
        env("ASAN_OPTIONS", "detect_leaks=0");
        for (const char* name : {"gnatlink", "rcl"}) install_double(name);
        test::write_file(dir / "hello.ali", "U hello%b\thello.adb\n");
        place("hello.rc", "#include \"ids.h\"\n1 RCDATA \"big.bin\"\n", T - 100);
        place("ids.h", "#define ID 1\n", T - 100);
        place("big.bin", std::string(16 * 1024 * 1024, 'x'), T - 100);
        place("hello.rbj", "object\n", T);
        compile_record record{"hello.rbj", absolute("hello.rc"), entry("hello.rbj"), {}, {}, {}};
        for (const char* input : {"hello.rc", "ids.h", "big.bin"}) {
            record.inputs.push_back(entry(input));
        }
        test::write_file(dir / "hello.rbj.d", *format_compile_record(record));
    }

    std::string absolute(const std::string& name) const { return (dir / name).string(); }

    recorded_file entry(const std::string& name) const {
        return {absolute(name), xxh64_of(test::read_file(dir / name)),
                platform::recorded_state(*platform::version_of(absolute(name)))};
    }

    // Links once under strace; the bytes read from each file by name.
    std::map<std::string, std::uint64_t> link() {
        test::write_file(dir / "b~hello.adb", "pragma Linker_Options (\"hello.rc\");\n");
        const test::process_result r = test::run_process(
            "/usr/bin/strace",
            {"-f", "-y", "-e", "trace=read,pread64,readv,preadv", "-e", "signal=none", "-o",
             absolute("trace"), RESWELD_TOOL, "hello.ali"},
            dir);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::map<std::string, std::uint64_t> read;
        std::istringstream trace(test::read_file(dir / "trace"));
        for (std::string line; std::getline(trace, line);) {
            // 1234  read(3</w/big.bin>, "..."..., 262144) = 262144
            const std::size_t open = line.find('<');
            const std::size_t close = line.find(">,", open);
            const std::size_t equals = line.rfind(" = ");
            if (open == std::string::npos || close == std::string::npos ||
                equals == std::string::npos) {
                continue;
            }
            const long long n = std::atoll(line.c_str() + equals + 3);
            if (n > 0) read[line.substr(open + 1, close - open - 1)] += static_cast<std::uint64_t>(n);
        }
        return read;
    }

    std::uint64_t of_inputs(const std::map<std::string, std::uint64_t>& read) const {
        std::uint64_t total = 0;
        for (const char* input : {"hello.rc", "ids.h", "big.bin"}) {
            auto at = read.find(absolute(input));
            if (at != read.end()) total += at->second;
        }
        return total;
    }
};

TEST_F(link_reads, no_byte_of_an_input_when_nothing_changed) {
    const std::map<std::string, std::uint64_t> read = link();
    EXPECT_EQ(of_inputs(read), 0u);
    // The record itself is read, which shows the trace sees reads.
    EXPECT_GT(read.count(absolute("hello.rbj.d")), 0u);
    EXPECT_EQ(runs(), std::vector<std::string>{"gnatlink [hello.ali]"});
}

TEST_F(link_reads, a_touched_file_once_and_then_no_more) {
    test::set_stamp(dir / "big.bin", T + 50);
    std::map<std::string, std::uint64_t> read = link();
    EXPECT_EQ(read[absolute("big.bin")], 16u * 1024 * 1024);
    EXPECT_EQ(of_inputs(read), 16u * 1024 * 1024);
    read = link();
    EXPECT_EQ(of_inputs(read), 0u);
    // Neither link compiled: the bytes were the same.
    EXPECT_EQ(runs(), (std::vector<std::string>{"gnatlink [hello.ali]", "gnatlink [hello.ali]"}));
}

// Without a record: the first link reads each input once (the scan reads
// the script and header and digests them as it reads them; the icon's
// digest reads it), writes the tool's own record, and the next link reads
// none. So too after a compile by a chain that writes no record (the
// double's rcl writes none).
TEST_F(link_reads, without_a_record_each_input_once_and_then_no_more) {
    const struct {
        const char* what;
        bool compiles;
    } cases[] = {{"a prebuilt object", false}, {"a chain that writes no record", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::fs::remove(dir / "hello.rbj.d");
        if (c.compiles) test::fs::remove(dir / "hello.rbj");
        std::map<std::string, std::uint64_t> read = link();
        EXPECT_EQ(read[absolute("hello.rc")], test::read_file(dir / "hello.rc").size());
        EXPECT_EQ(read[absolute("ids.h")], test::read_file(dir / "ids.h").size());
        EXPECT_EQ(read[absolute("big.bin")], 16u * 1024 * 1024);
        const std::optional<compile_record> own =
            parse_compile_record(test::read_file(dir / "hello.rbj.d"));
        ASSERT_TRUE(own);
        EXPECT_EQ(own->origin, record_origin::SCAN);
        read = link();
        EXPECT_EQ(of_inputs(read), 0u);
        EXPECT_GT(read.count(absolute("hello.rbj.d")), 0u);
    }
    EXPECT_EQ(runs(), (std::vector<std::string>{"gnatlink [hello.ali]", "gnatlink [hello.ali]",
                                                "rcl [-i] [hello.rc] [-o] [hello.rbj]",
                                                "gnatlink [hello.ali]", "gnatlink [hello.ali]"}));
}

}  // namespace
}  // namespace resweld
