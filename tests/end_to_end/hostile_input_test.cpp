// ALI and binder files with bytes that trip up text readers (NUL, 0x80 to
// 0xFF, no line ends), run through the built tool.
#include <string>
#include <vector>

#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

template <std::size_t n>
std::string bytes(const char (&literal)[n]) {
    return std::string(literal, n - 1);
}

std::string every_byte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

std::string every_byte_reversed() {
    std::string bytes = every_byte();
    return std::string(bytes.rbegin(), bytes.rend());
}

std::string high_bytes() { return every_byte().substr(0x80); }

const std::string unit_line = "U hello%b\thello.adb\t\t0f78272d NE OO SU\n";

class hostile_input : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        install_double("gnatlink");
        for (const std::string& tool : tool_programs()) install_double(tool);
        test::write_file(dir / "hello.rc", "script\n");
        test::set_stamp(dir / "hello.rc", 1700000000);
    }
};

struct hostile_case {
    std::string name;
    std::string ali;
    std::string binder;   // b~hello.adb as gnatbind left it
    std::string patched;  // b~hello.adb as gnatlink gets it
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

class hostile_file : public hostile_input, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(hostile_file, is_read_and_patched_byte_for_byte) {
    const hostile_case& c = GetParam();
    test::write_file(dir / "main.ali", c.ali);
    test::write_file(dir / "b~hello.adb", c.binder);
    test::process_result r = resweld({"main.ali", "-o", "main"});
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\ngnatlink main.ali -o main\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), c.patched);
}

const std::string option = "   --   hello.rc\n";
const std::string patched_option = "   --   hello.rbj\n";

INSTANTIATE_TEST_SUITE_P(
    files, hostile_file,
    ::testing::Values(
        hostile_case{"ali_with_nul_bytes",
                     bytes("V \"GNAT\0Lib\"\n\0\0\0\n\0U nul%b\n") + unit_line + bytes("W \0\n"),
                     option, patched_option},
        // 0xFF must not read as the end of the file.
        hostile_case{"ali_with_every_high_byte", "V " + high_bytes() + "\n" + unit_line, option,
                     patched_option},
        // One line of three pieces; the third begins with "U ".
        hostile_case{"ali_without_line_ends", std::string(512, 'x') + "U hello%b\thello.adb",
                     option, patched_option},
        // Binary mode both ways: CR LF, ^Z and NUL pass untouched.
        hostile_case{"binder_with_every_byte_value",
                     unit_line, every_byte() + " hello.rc" + every_byte_reversed() + " hello.rc\r\n",
                     every_byte() + " hello.rbj" + every_byte_reversed() + " hello.rbj\r\n"},
        hostile_case{"binder_without_line_ends", unit_line,
                     std::string(50000, '-') + "hello.rc" + std::string(40000, '-'),
                     std::string(50000, '-') + "hello.rbj" + std::string(40000, '-')}),
    [](const auto& info) { return info.param.name; });

// A name with a NUL byte cannot name any file. Cut at the NUL it would name
// b~h, a file that is there, but it is refused before the open.
TEST_F(hostile_input, unit_name_with_a_nul_byte_names_no_file) {
    test::write_file(dir / "main.ali", bytes("U h\0i%b\n"));
    test::write_file(dir / "b~h", "   --   h.rc\n");
    test::process_result r = resweld({"main.ali"});
    EXPECT_EQ(r.out.rfind("Err:Exception name: RESWELD.NAME_ERROR\r\nMessage: ", 0), 0u) << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(test::read_file(dir / "b~h"), "   --   h.rc\n");
}

}  // namespace
}  // namespace resweld
