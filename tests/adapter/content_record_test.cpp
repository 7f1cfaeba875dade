#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "6_place_content_record.h"
#include "platform.h"
#include "xxh64.h"
#include "support/support.h"

namespace resweld {
namespace {

constexpr std::int64_t T = 1700000000;

class content_record_making : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        place("hello.rc", "1 RCDATA \"data.bin\"\n", T - 100);
        place("data.bin", "data\n", T - 100);
        place("hello.rbj", "object\n", T);
    }

    std::string absolute(const std::string& name) const { return (dir / name).string(); }

    platform::file_version version(const std::string& name) const {
        return *platform::version_of(absolute(name));
    }

    // The file system's time at the compile's start, a clock tick after
    // the files were placed: a change time is real time, which no test sets.
    std::int64_t started() const {
        test::let_the_clock_pass(dir);
        return platform::file_system_now(absolute("hello.rbj")).value();
    }
};

TEST_F(content_record_making, digests_each_input_and_the_output) {
    const compile_record record = adapter::make_compile_record(
        "hello.rbj", "hello.rc",
        {{absolute("hello.rc"), version("hello.rc")}, {absolute("data.bin"), std::nullopt}},
        {absolute("sub/data.bin")}, started());
    EXPECT_EQ(record.target, "hello.rbj");
    EXPECT_EQ(record.script, absolute("hello.rc"));
    EXPECT_EQ(record.output,
              (recorded_file{absolute("hello.rbj"), xxh64_of("object\n"),
                             platform::recorded_state(version("hello.rbj"))}));
    ASSERT_EQ(record.inputs.size(), 2u);
    EXPECT_EQ(record.inputs[0],
              (recorded_file{absolute("hello.rc"), xxh64_of("1 RCDATA \"data.bin\"\n"),
                             platform::recorded_state(version("hello.rc"))}));
    EXPECT_EQ(record.inputs[1].digest, xxh64_of("data\n"));
    EXPECT_EQ(record.passed_over, std::vector<std::string>{absolute("sub/data.bin")});
    // And it makes a record the tool reads back.
    const std::optional<std::string> text = format_compile_record(record);
    ASSERT_TRUE(text);
    EXPECT_EQ(parse_compile_record(*text), record);
}

TEST_F(content_record_making, puts_the_script_first_when_the_list_lacks_it) {
    const compile_record record = adapter::make_compile_record(
        "hello.rbj", "hello.rc", {{absolute("data.bin"), std::nullopt}}, {}, started());
    ASSERT_EQ(record.inputs.size(), 2u);
    EXPECT_EQ(record.inputs[0].name, absolute("hello.rc"));
    EXPECT_TRUE(record.inputs[0].digest);
    EXPECT_EQ(record.inputs[1].name, absolute("data.bin"));
}

// Each way an input's bytes may be other than those the compile read.
TEST_F(content_record_making, records_as_unknown_an_input_that_may_have_changed) {
    const auto dated_back = [&] {
        test::write_file(dir / "data.bin", "DATA\n");
        test::set_stamp(dir / "data.bin", T - 100);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool with_before;
    } cases[] = {
        {"written during the compile, at its old time", dated_back, true},
        // Only its change time tells.
        {"written during the compile, at its old time, its state before unknown", dated_back,
         false},
        {"written during the compile", [&] { test::write_file(dir / "data.bin", "DATA\n"); },
         false},
        {"dated ahead during the compile", [&] { test::set_stamp(dir / "data.bin", 4102444800); },
         false},
        {"gone", [&] { test::fs::remove(dir / "data.bin"); }, false},
    };
    for (const auto& c : cases) {
        place("data.bin", "data\n", T - 100);
        const platform::file_version old = version("data.bin");
        const std::int64_t start = started();
        c.change();
        const compile_record record = adapter::make_compile_record(
            "hello.rbj", "hello.rc",
            {{absolute("data.bin"), c.with_before ? std::optional(old) : std::nullopt}}, {},
            start);
        ASSERT_EQ(record.inputs.size(), 2u) << c.what;
        EXPECT_TRUE(record.inputs[0].digest) << c.what;
        EXPECT_EQ(record.inputs[1].digest, std::nullopt) << c.what;
    }
    // Unchanged since `before` and older than the output: known. Not older
    // than the output, though unchanged since `before` (dated as the
    // output, or ahead in 2100): unknown, as in the tool's own record.
    const std::int64_t output_written = version("hello.rbj").written;
    for (const std::int64_t stamp : {T - 100, T, std::int64_t{4102444800}}) {
        place("data.bin", "data\n", stamp);
        const compile_record record = adapter::make_compile_record(
            "hello.rbj", "hello.rc", {{absolute("data.bin"), version("data.bin")}}, {},
            started());
        const bool older = version("data.bin").written < output_written;
        EXPECT_EQ(record.inputs[1].digest, older ? std::optional(xxh64_of("data\n")) : std::nullopt)
            << stamp;
        EXPECT_EQ(older, stamp == T - 100) << stamp;
    }
}

TEST_F(content_record_making, takes_the_file_systems_clock) {
    test::write_file(dir / "before", "");
    const std::int64_t now = platform::file_system_now(absolute("hello.rbj")).value();
    test::write_file(dir / "after", "");
    EXPECT_LE(version("before").written, now);
    EXPECT_LE(now, version("after").written);
    // Its scratch file is gone.
    for (const auto& entry : test::fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
            << entry.path();
    }
}

}  // namespace
}  // namespace resweld
