// resweld and its adapters as the archive package holds them (the ZIP on
// Windows, the tarball on Linux), run against the test doubles: the
// packaged resweld runs the packaged resource tools, which run windres.
#include <string>
#include <vector>

#include "support/support.h"

namespace resweld {
namespace {

const test::fs::path packaged = RESWELD_PACKAGED_PREFIX;
const std::string exe = RESWELD_EXE_SUFFIX;

class packaged_tool : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        install_double("gnatlink");
        install_double("windres");
        // The package's adapter directory after the doubles, as a user puts
        // it on PATH; the sandbox puts PATH back afterwards.
        test::set_env("PATH", bin.string() + test::path_list_separator() +
                                  (packaged / "libexec" / "resweld" / "windres").string());
        test::write_file(dir / "hello.ali", "V \"GNAT Lib v12\"\nU hello%b\thello.adb\n");
        test::write_file(dir / "b~hello.adb", "   --   hello.rc\n   --   -lgnat\n");
        test::write_file(dir / "hello.rc", "script\n");
    }

    test::process_result packaged_program(const std::string& program,
                                          const std::vector<std::string>& args) {
        return test::run_process(packaged / (program + exe), args, dir);
    }
};

struct chain_case {
    std::string name;
    std::vector<std::string> switches;
    std::string out;
    std::vector<std::string> runs;
};

void PrintTo(const chain_case& c, std::ostream* os) { *os << c.name; }

class packaged_chain : public packaged_tool, public ::testing::WithParamInterface<chain_case> {};

TEST_P(packaged_chain, links_through_the_packaged_adapters) {
    const chain_case& c = GetParam();
    std::vector<std::string> args{"hello.ali"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    test::process_result r = packaged_program("bin/resweld", args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(windres_runs(), c.runs);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), "   --   hello.rbj\n   --   -lgnat\n");
    EXPECT_EQ(test::read_file(dir / "hello.rbj"), "windres output\n");
}

INSTANTIATE_TEST_SUITE_P(
    chains, packaged_chain,
    ::testing::Values(
        chain_case{"rcl",
                   {},
                   "rcl -i hello.rc -o hello.rbj\ngnatlink hello.ali\n",
                   {"windres [-i] [hello.rc] [-O] [coff] [-o] [hello.rbj]",
                    "gnatlink [hello.ali]"}},
        chain_case{"rc",
                   {"--RC"},
                   "rc hello.rc\nres2coff -i hello.res -o hello.rbj\ngnatlink hello.ali\n",
                   {"windres [-i] [hello.rc] [-O] [res] [-o] [hello.res]",
                    "windres [-i] [hello.res] [-J] [res] [-O] [coff] [-o] [hello.rbj]",
                    "gnatlink [hello.ali]"}}),
    [](const ::testing::TestParamInfo<chain_case>& info) { return info.param.name; });

TEST_F(packaged_tool, adapters_tell_the_project_version) {
    for (const char* name : {"bin/resweld-windres", "bin/x86_64-w64-mingw32-resweld-windres",
                             "bin/i686-w64-mingw32-resweld-windres", "libexec/resweld/windres/rc",
                             "libexec/resweld/windres/rcl", "libexec/resweld/windres/res2coff"}) {
        test::process_result r = packaged_program(name, {"--version"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, "resweld-windres " RESWELD_VERSION "\n") << name;
    }
}

}  // namespace
}  // namespace resweld
