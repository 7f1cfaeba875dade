#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dependency_record.h"
#include "update.h"
#include "support/support.h"

namespace resweld {
namespace {

constexpr std::int64_t T = 1700000000;  // even, in 2023
constexpr compiler_kind RCL = compiler_kind::RCL_EXE;
constexpr compiler_kind RC = compiler_kind::RC_EXE;

const std::string rcl_obj = "rcl [-i] [hello.rc] [-o] [hello.rbj]";
const std::string rcl_res = "rcl [-i] [hello.rc] [-r] [hello.res]";
const std::string rc = "rc [hello.rc]";
const std::string res2coff = "res2coff [-i] [hello.res] [-o] [hello.rbj]";

enum class record_text { LISTS_EXTRA, LISTS_GONE, MALFORMED, EMPTY };

// The script names named.ico, which only the scan finds; extra.bin is
// named by no script, so only a record that lists it makes it count.
struct record_case {
    std::string name;
    compiler_kind chain;
    compiler_kind compiler;
    std::string record;  // empty: none
    record_text text;
    std::int64_t record_age;  // seconds before the stamp of the output it describes
    std::string newer;
    std::int64_t newer_stamp;
    std::optional<std::int64_t> res_stamp, rbj_stamp;
    std::vector<std::string> runs;
};

void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }

class dependency_record_use : public test::sandbox,
                              public ::testing::WithParamInterface<record_case> {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const char* tool : {"rc", "rcl", "res2coff"}) install_double(tool);
        place("hello.rc", "1 ICON \"named.ico\"\n", T - 100);
        place("named.ico", "icon\n", T - 100);
        place("extra.bin", "data\n", T - 100);
    }

    void place(const std::string& file, const std::string& text, std::int64_t stamp) {
        test::write_file(dir / file, text);
        test::set_stamp(dir / file, stamp);
    }

    std::string record_of(record_text text, const std::string& target) const {
        const std::string script = (dir / "hello.rc").string();
        switch (text) {
            case record_text::LISTS_EXTRA:
                return *format_dependency_rule({target, {script, (dir / "extra.bin").string()}});
            case record_text::LISTS_GONE:
                return *format_dependency_rule({target, {script, (dir / "gone.bin").string()}});
            case record_text::MALFORMED:
                return script + "\n";
            case record_text::EMPTY:
                return "";
        }
        return "";
    }
};

TEST_P(dependency_record_use, decides_the_step_from_the_record_when_it_counts) {
    const record_case& c = GetParam();
    if (c.res_stamp) place("hello.res", "res\n", *c.res_stamp);
    if (c.rbj_stamp) place("hello.rbj", "rbj\n", *c.rbj_stamp);
    if (!c.record.empty()) {
        const std::string output = c.record.substr(0, c.record.size() - 2);
        const std::int64_t output_stamp = output == "hello.res" ? *c.res_stamp : *c.rbj_stamp;
        place(c.record, record_of(c.text, output), output_stamp - c.record_age);
    }
    test::set_stamp(dir / c.newer, c.newer_stamp);
    run_context context;
    context.compiler = c.compiler;
    update("hello", c.chain, context);
    EXPECT_EQ(runs(), c.runs);
}

const auto none = std::nullopt;
constexpr auto EXTRA = record_text::LISTS_EXTRA;

INSTANTIATE_TEST_SUITE_P(
    records, dependency_record_use,
    ::testing::Values(
        // rcl -i hello.rc -o hello.rbj wrote hello.rbj.d.
        record_case{"counts", RCL, RCL, "hello.rbj.d", EXTRA, 0, "extra.bin", T + 20, none, T,
                    {rcl_obj}},
        record_case{"newer_than_its_output", RCL, RCL, "hello.rbj.d", EXTRA, -30, "extra.bin",
                    T + 20, none, T, {rcl_obj}},
        record_case{"replaces_the_scan", RCL, RCL, "hello.rbj.d", EXTRA, 0, "named.ico", T + 20,
                    none, T, {}},
        record_case{"two_second_grain", RCL, RCL, "hello.rbj.d", EXTRA, 0, "extra.bin", T + 6,
                    none, T + 5, {}},
        record_case{"listed_file_gone", RCL, RCL, "hello.rbj.d", record_text::LISTS_GONE, 0,
                    "hello.rc", T - 100, none, T, {rcl_obj}},
        // Records that do not count: the scan decides.
        record_case{"older_than_its_output", RCL, RCL, "hello.rbj.d", EXTRA, 1, "extra.bin",
                    T + 20, none, T, {}},
        record_case{"older_scan_decides", RCL, RCL, "hello.rbj.d", EXTRA, 1, "named.ico", T + 20,
                    none, T, {rcl_obj}},
        record_case{"missing", RCL, RCL, "", EXTRA, 0, "extra.bin", T + 20, none, T, {}},
        record_case{"missing_scan_decides", RCL, RCL, "", EXTRA, 0, "named.ico", T + 20, none, T,
                    {rcl_obj}},
        record_case{"malformed", RCL, RCL, "hello.rbj.d", record_text::MALFORMED, 0, "named.ico",
                    T + 20, none, T, {rcl_obj}},
        record_case{"empty", RCL, RCL, "hello.rbj.d", record_text::EMPTY, 0, "named.ico", T + 20,
                    none, T, {rcl_obj}},
        // The step from the script to the object by rc and res2coff: rc's record.
        record_case{"rc_chain_reads_the_res_record", RCL, RC, "hello.res.d", EXTRA, 0,
                    "extra.bin", T + 20, T, T, {rc, res2coff}},
        record_case{"rc_chain_ignores_the_rbj_record", RCL, RC, "hello.rbj.d", EXTRA, 0,
                    "extra.bin", T + 20, T, T, {}},
        // A ".res" reference: the compile to hello.res, by rcl -r or rc.
        record_case{"res_reference_rcl", RC, RCL, "hello.res.d", EXTRA, 0, "extra.bin", T + 15,
                    T + 10, T + 20, {rcl_res, res2coff}},
        record_case{"res_reference_rc", RC, RC, "hello.res.d", EXTRA, 0, "extra.bin", T + 15,
                    T + 10, T + 20, {rc, res2coff}},
        record_case{"res_reference_ignores_the_rbj_record", RC, RC, "hello.rbj.d", EXTRA, 0,
                    "extra.bin", T + 15, T + 10, T + 20, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(dependency_record_use, reads_each_record_once_per_run) {
    place("hello.rbj", "rbj\n", T);
    place("hello.rbj.d", record_of(EXTRA, "hello.rbj"), T);
    run_context context;
    update("hello", RCL, context);
    EXPECT_TRUE(runs().empty());
    // Read again, the record would be missing and the scan would not know
    // extra.bin; the run keeps the list it read first.
    test::fs::remove(dir / "hello.rbj.d");
    test::set_stamp(dir / "extra.bin", T + 20);
    update("hello", RCL, context);
    EXPECT_EQ(runs(), std::vector<std::string>{rcl_obj});
    run_context next_run;
    test::set_stamp(dir / "hello.rbj", T);
    update("hello", RCL, next_run);
    EXPECT_EQ(runs().size(), 1u);
}

}  // namespace
}  // namespace resweld
