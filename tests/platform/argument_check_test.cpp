// The check that the Windows start-up code, converting the wide command
// line to a code page that is not UTF-8, delivered every argument as typed.
#include <string>
#include <vector>

#include "argument_check.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

namespace win32 = platform::win32;

// A name code page 1252 holds, and one it does not (its stand-in is what
// the start-up code delivers instead).
win32::wide_name fits(const std::string& name) { return {name, true, name}; }
// The empty last field means that the code page has no form of this name to compare with a
// delivered argument.
win32::wide_name lost(const std::string& utf8) { return {utf8, false, ""}; }

// One argument as typed, with the file names its wildcard matches. No matches is the default, for
// plain arguments and for patterns that match nothing.
win32::wide_argument typed(win32::wide_name name, std::vector<win32::wide_name> matches = {}) {
    return {std::move(name), std::move(matches)};
}

// The narrow list is what the program received, the wide list what was typed. They can differ in
// length, as one typed pattern may arrive as several names.
struct delivery_case {
    const char* name;
    argument_list narrow;
    std::vector<win32::wide_argument> wide;
    std::string refusal;  // the message's start; empty when accepted
};

// Google Test prints parameters through this overload, so a failing case shows its name.
void PrintTo(const delivery_case& c, std::ostream* os) { *os << c.name; }

class delivery : public ::testing::TestWithParam<delivery_case> {};

TEST_P(delivery, is_accepted_only_when_nothing_was_changed) {
    const delivery_case& c = GetParam();
    try {
        // Acceptance is a plain return, so the line after the call is reached only when nothing
        // was refused.
        win32::check_delivered(1252, c.narrow, c.wide);
        EXPECT_EQ(c.refusal, "") << "accepted";
    } catch (const use_error& e) {
        EXPECT_NE(c.refusal, "") << e.message();
        // Searching backwards from position 0 can match only at the start, so a case may give just
        // the beginning of the message. An empty refusal would match any message, which is why the
        // check before it is needed.
        EXPECT_EQ(e.message().rfind(c.refusal, 0), 0u) << e.message();
    }
}

// Messages count arguments as typed, not as delivered: in outside_among_expanded, "*.o" arrives as
// a.o and b.o, and the bad name, third on arrival, is still called argument 2. A pattern may
// arrive as its full list of matches or unexpanded, as in wildcard_left_as_typed, but one match
// out of two, or a name that is no match, counts as changed.
const std::vector<delivery_case> delivery_cases = {
    {"as_typed", {"hello.ali", "-o", "a b", ""},
     {typed(fits("hello.ali")), typed(fits("-o")), typed(fits("a b")), typed(fits(""))}, ""},
    {"no_arguments", {}, {}, ""},
    {"latin1_fits", {"caf\xe9.ali"}, {typed({"caf\xc3\xa9.ali", true, "caf\xe9.ali"})}, ""},
    {"outside_the_code_page", {"-o", "Out.exe"},
     {typed(fits("-o")), typed(lost("\xce\xa9ut.exe"))},
     "argument 2, \"\xce\xa9ut.exe\", cannot be taken as typed: code page 1252 cannot hold "
     "all its characters"},
    {"outside_among_expanded", {"a.o", "b.o", "?x.ali"},
     {typed(fits("*.o"), {fits("a.o"), fits("b.o")}), typed(lost("\xcf\x89x.ali"))},
     "argument 2, \"\xcf\x89x.ali\", cannot be taken as typed"},
    {"expanded_to_several", {"hello.ali", "-o", "a.o", "b.o"},
     {typed(fits("*.ali"), {fits("hello.ali")}), typed(fits("-o")),
      typed(fits("*.o"), {fits("a.o"), fits("b.o")})},
     ""},
    {"expanded_to_one", {"obj\\a.o"}, {typed(fits("obj\\*.o"), {fits("obj\\a.o")})}, ""},
    {"wildcard_left_as_typed", {"*.o"}, {typed(fits("*.o"), {fits("a.o")})}, ""},
    {"wildcard_without_matches", {"none*.x"}, {typed(fits("none*.x"))}, ""},
    {"a_match_outside_the_code_page", {"?x.ali"},
     {typed(fits("*.ali"), {fits("a.ali"), lost("\xcf\x89x.ali")})},
     "argument 1, \"*.ali\", matches \"\xcf\x89x.ali\", a name code page 1252 cannot hold"},
    {"changed_though_it_fits", {"a\"b"}, {typed(fits("a\"\"b"))},
     "argument 1, \"a\"\"b\", arrived changed, as \"a\"b\""},
    {"a_match_it_is_not", {"c.o"}, {typed(fits("*.o"), {fits("a.o"), fits("b.o")})},
     "argument 1, \"*.o\", arrived changed, as \"c.o\""},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(arguments, delivery, ::testing::ValuesIn(delivery_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(has_wildcard, is_a_star_or_a_question_mark) {
    EXPECT_TRUE(win32::has_wildcard("*.ali"));
    EXPECT_TRUE(win32::has_wildcard("a?.o"));
    EXPECT_FALSE(win32::has_wildcard("dir\\a.o"));
    EXPECT_FALSE(win32::has_wildcard(""));
}

}  // namespace
}  // namespace resweld
