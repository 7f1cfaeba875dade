/*
 * Feeds single lines to read_include_line and compares the name and the kind of delimiter it
 * reports; a line that is no complete #include of a quoted or bracketed name must give
 * std::nullopt.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "include_line.h"

namespace resweld {
namespace {

TEST(include_line, is_read_as_the_preprocessor_reads_it) {
    struct include_case {
        const char* directive;
        std::optional<include_line> want;
    };
    // Blanks may stand on either side of the word or be absent, but a longer word such as
    // #includes is refused. The name keeps its case and backslashes, and "" counts as an include
    // with an empty name.
    const include_case cases[] = {
        {"#include <windows.h>", include_line{"windows.h", false}},
        {"#  include\t\"..\\res\\Ids.h\"\r", include_line{"..\\res\\Ids.h", true}},
        {"#\finclude\v\"blanks.h\"", include_line{"blanks.h", true}},
        {"#include\"tight.h\"", include_line{"tight.h", true}},
        {"#include \"\"", include_line{"", true}},
        {"#include NAME", std::nullopt},
        {"#includes \"not.h\"", std::nullopt},
        {"#include_next <not.h>", std::nullopt},
        {"#include \"open.h", std::nullopt},
        {"#include <open.h", std::nullopt},
        {"#define X \"x.h\"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const include_case& c : cases) {
        SCOPED_TRACE(c.directive);
        const std::optional<include_line> got = read_include_line(c.directive);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->name, c.want->name);
        EXPECT_EQ(got->quoted, c.want->quoted);
    }
}

}  // namespace
}  // namespace resweld
