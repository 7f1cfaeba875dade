#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "program_name.h"

namespace resweld {
namespace {

TEST(linker_name, follows_a_tool_chain_prefix_in_the_programs_own_name) {
    const std::pair<std::string, std::string> cases[] = {
        {"resweld", "gnatlink"},
        {"/usr/bin/resweld", "gnatlink"},
        {"RESWELD.EXE", "gnatlink"},
        {"", "gnatlink"},
        {"x86_64-w64-mingw32-resweld", "x86_64-w64-mingw32-gnatlink"},
        {"/opt/cross/bin/i686-w64-mingw32-resweld", "i686-w64-mingw32-gnatlink"},
        {"x86_64-w64-mingw32-resweld.exe", "x86_64-w64-mingw32-gnatlink"},
        {"x86_64-w64-mingw32-RESWELD.EXE", "x86_64-w64-mingw32-gnatlink"},
        {"bin/arm-eabi-resweld", "arm-eabi-gnatlink"},
        // Not "<prefix>-resweld": the plain linker.
        {"-resweld", "gnatlink"},
        {"myresweld", "gnatlink"},
        {"x86_64-w64-mingw32-resweld-old", "gnatlink"},
        {"resweld-windres", "gnatlink"},
        {"x86_64-w64-mingw32-resweld/", "gnatlink"},
    };
    for (const auto& [argv0, linker] : cases) EXPECT_EQ(linker_name(argv0), linker) << argv0;
}

#ifdef _WIN32
TEST(linker_name, takes_a_backslash_as_a_directory_separator_on_windows) {
    EXPECT_EQ(linker_name("C:\\gnat\\bin\\x86_64-w64-mingw32-resweld.exe"),
              "x86_64-w64-mingw32-gnatlink");
    EXPECT_EQ(linker_name("C:resweld.exe"), "gnatlink");
}
#endif

}  // namespace
}  // namespace resweld
