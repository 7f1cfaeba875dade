/*
 * Checks two ways to a binder file's name: b_name reads it out of an ALI file's content,
 * gnatbind_name cuts it from the ALI file's name alone. The content cases are written as main.ali
 * into the sandbox, and b_name gets the bare name, so the sandbox has to be the current directory.
 * Both functions give an empty string where there is no name to find.
 */
#include <string>

#include "main_unit.h"
#include "platform.h"
#include "support/support.h"

namespace resweld {
namespace {

struct ali_case {
    std::string name;
    std::string content;
    std::string binder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ali_case.
void PrintTo(const ali_case& c, std::ostream* os) { *os << c.name; }

class locator : public test::sandbox, public ::testing::WithParamInterface<ali_case> {};

TEST_P(locator, derives_the_binder_file_from_the_first_unit_line) {
    test::write_file(dir / "main.ali", GetParam().content);
    EXPECT_EQ(b_name("main.ali"), GetParam().binder);
}

const std::string long_prefix = "U " + std::string(254, 'x');  // one full piece

// The name ends at the first "%" after its first character, so "%ab%c" gives "%ab", and a unit
// line needs five characters: "U a%" is passed over. Lines are taken in pieces of 256 characters.
// The explicit lengths 8 and 9 keep the strings from ending at their NUL byte.
INSTANTIATE_TEST_SUITE_P(
    files, locator,
    ::testing::Values(
        ali_case{"plain", "V \"GNAT Lib v12\"\nU hello%b\thello.adb\t1a2b NE OO PK\n",
                 "b~hello.adb"},
        ali_case{"shortest", "U a%b\n", "b~a.adb"},
        ali_case{"four_characters_skipped", "U a%\nU b%x\n", "b~b.adb"},
        ali_case{"lower_case_u_skipped", "u hello%b\nU main%b\n", "b~main.adb"},
        ali_case{"no_percent_skipped", "U hello.adb\nU main%b\n", "b~main.adb"},
        ali_case{"percent_at_three_belongs_to_name", "U %ab%c\n", "b~%ab.adb"},
        ali_case{"first_of_several", "U one%b\nU two%s\n", "b~one.adb"},
        ali_case{"dots_kept", "U pkg.child%b\n", "b~pkg.child.adb"},
        ali_case{"crlf", "V x\r\nU hello%b\r\n", "b~hello.adb"},
        ali_case{"no_final_line_end", "V x\nU hello%b", "b~hello.adb"},
        ali_case{"lone_cr_is_a_character", "V x\rU hello%b\n", ""},
        ali_case{"empty", "", ""},
        ali_case{"no_unit_line", "V x\nW hello%b\n", ""},
        // The "%" lies in the second piece, which does not begin with "U ".
        ali_case{"percent_past_the_first_piece", long_prefix + "%b\n", ""},
        // The second piece of a long line is tested as a line of its own.
        ali_case{"second_piece_is_a_line", "V " + std::string(254, 'v') + "U second%b\n",
                 "b~second.adb"},
        ali_case{"crlf_after_a_full_piece", long_prefix + "\r\nU next%b\n", "b~next.adb"},
        ali_case{"nul_and_high_bytes", std::string("U h\0\xe9%b\n", 8),
                 std::string("b~h\0\xe9.adb", 9)}),
    [](const auto& info) { return info.param.name; });

// Runs without a parameter, so GetParam must not be called here.
TEST_F(locator, missing_or_unreadable_file_gives_the_empty_name) {
    EXPECT_EQ(b_name("absent.ali"), "");
    test::fs::create_directory(dir / "dir.ali");
    EXPECT_EQ(b_name("dir.ali"), "");
}

// The binder file's name as gnatbind gives it, from the ALI file's name.
TEST(gnatbind_name, is_the_ali_files_name_without_directory_and_extension) {
    EXPECT_EQ(gnatbind_name("parent-child.ali"), "b~parent-child.adb");
    EXPECT_EQ(gnatbind_name("obj/main_prog.ali"), "b~main_prog.adb");
    EXPECT_EQ(gnatbind_name("a.b.ali"), "b~a.b.adb");
    // The full stop belongs to the directory, so it starts no extension.
    EXPECT_EQ(gnatbind_name("dir.x/main"), "b~main.adb");
    EXPECT_EQ(gnatbind_name("obj/.ali"), "");
    if (platform::backslash_separates_directories) {
        EXPECT_EQ(gnatbind_name("C:\\obj\\Main.ALI"), "b~Main.adb");
        EXPECT_EQ(gnatbind_name("c:main.ali"), "b~main.adb");
    }
}

}  // namespace
}  // namespace resweld
