#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compile_record.h"
#include "dependency_record.h"
#include "platform.h"
#include "update.h"
#include "xxh64.h"
#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

using namespace test::tool_lines;

// The sandbox of a compile that read hello.rc, named.ico and data.bin and
// found nothing at sub/data.bin, its record made as the adapter makes it:
// as if the script named "Named.ico", which a look-up in any letter case
// found after it searched sub/ in vain.
class content_freshness : public test::sandbox {
public:
    // The cases' changes are written against these.
    using sandbox::place;

protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const std::string& tool : tool_programs()) install_double(tool);
        place("hello.rc", "1 ICON \"named.ico\"\n", T - 100);
        place("named.ico", "icon\n", T - 100);
        place("data.bin", "data\n", T - 100);
        test::fs::create_directory(dir / "sub");
    }

public:
    std::string absolute(const std::string& name) const { return (dir / name).string(); }

    // The entry of a file as it is now.
    recorded_file entry(const std::string& name) const {
        const std::optional<platform::file_version> v = platform::version_of(absolute(name));
        EXPECT_TRUE(v) << name;
        return {absolute(name), xxh64_of(test::read_file(dir / name)),
                v ? platform::recorded_state(*v) : file_state{}};
    }

    compile_record record_of(const std::string& script, const std::string& output,
                             const std::vector<std::string>& inputs) const {
        compile_record record{output,
                              absolute(script),
                              entry(output),
                              {},
                              {absolute("sub/data.bin")},
                              {{absolute("sub"), "Named.ico", {}},
                               {dir.string(), "Named.ico", {"named.ico"}}}};
        for (const std::string& input : inputs) record.inputs.push_back(entry(input));
        return record;
    }

    void write(const std::string& name, const compile_record& record) const {
        const std::optional<std::string> text = format_compile_record(record);
        ASSERT_TRUE(text);
        test::write_file(dir / name, *text);
    }

    // rcl -i hello.rc -o hello.rbj made hello.rbj, in the object's own two
    // seconds (T + 1 counts as T + 2).
    void compiled_by_rcl() {
        place("hello.rbj", "object\n", T + 1);
        write("hello.rbj.d", record_of("hello.rc", "hello.rbj", {"hello.rc", "named.ico", "data.bin"}));
    }

    // rc hello.rc, then res2coff -i hello.res -o hello.rbj.
    void compiled_by_rc() {
        place("hello.res", "res\n", T);
        write("hello.res.d", record_of("hello.rc", "hello.res", {"hello.rc", "named.ico", "data.bin"}));
        place("hello.rbj", "object\n", T + 1);
        write("hello.rbj.d", record_of("hello.res", "hello.rbj", {"hello.res"}));
    }

    // Other bytes of the same length, at the file's old time.
    void rewrite_keeping_the_time(const std::string& name, const std::string& text) const {
        const std::optional<platform::file_version> v = platform::version_of(absolute(name));
        test::write_file(dir / name, text);
        test::set_stamp(dir / name, platform::backslash_separates_directories
                                        ? v->written / 10000000 - 11644473600
                                        : v->written / 1000000000);
    }

protected:
    std::vector<std::string> update_runs(resource_kind referenced, compiler_kind compiler) {
        run_context context;
        context.compiler = compiler;
        update("hello", referenced, context);
        return runs();
    }
};

struct content_case {
    const char* name;
    resource_kind referenced;
    compiler_kind compiler;
    std::function<void(content_freshness&)> change;
    std::vector<std::string> runs;
};

class content_decides : public content_freshness,
                        public ::testing::WithParamInterface<content_case> {};

void PrintTo(const content_case& c, std::ostream* os) { *os << c.name; }

TEST_P(content_decides, the_step_by_the_bytes_the_compile_read) {
    const content_case& c = GetParam();
    if (c.compiler == RC) {
        compiled_by_rc();
    } else {
        compiled_by_rcl();
    }
    c.change(*this);
    EXPECT_EQ(update_runs(c.referenced, c.compiler), c.runs);
}

using fixture = content_freshness;

INSTANTIATE_TEST_SUITE_P(
    records, content_decides,
    ::testing::Values(
        content_case{"nothing_changed", RC_REF, RCL, [](fixture&) {}, {}},
        // Saved 0.35 s after the object: the same two seconds.
        content_case{"edit_in_the_objects_two_seconds", RC_REF, RCL,
                     [](fixture& f) { f.place("data.bin", "edited\n", T + 2); }, {rcl_obj}},
        content_case{"restored_with_its_old_date", RC_REF, RCL,
                     [](fixture& f) { f.rewrite_keeping_the_time("named.ico", "ICON\n"); },
                     {rcl_obj}},
        content_case{"script_restored_with_its_old_date", RC_REF, RCL,
                     [](fixture& f) {
                         f.rewrite_keeping_the_time("hello.rc", "2 ICON \"named.ico\"\n");
                     },
                     {rcl_obj}},
        content_case{"dated_ahead_same_bytes", RC_REF, RCL,
                     [](fixture&) { test::set_stamp("data.bin", T + 10000000); }, {}},
        content_case{"touched", RC_REF, RCL,
                     [](fixture&) { test::set_stamp("hello.rc", T + 50); }, {}},
        content_case{"input_gone", RC_REF, RCL,
                     [](fixture&) { test::fs::remove("named.ico"); }, {rcl_obj}},
        content_case{"input_unknown", RC_REF, RCL,
                     [](fixture& f) {
                         compile_record r = f.record_of("hello.rc", "hello.rbj",
                                                        {"hello.rc", "named.ico", "data.bin"});
                         r.inputs[2].digest.reset();
                         f.write("hello.rbj.d", r);
                     },
                     {rcl_obj}},
        content_case{"passed_over_place_now_holds_a_file", RC_REF, RCL,
                     [](fixture& f) { f.place("sub/data.bin", "nearer\n", T - 100); },
                     {rcl_obj}},
        content_case{"passed_over_place_now_a_directory", RC_REF, RCL,
                     [](fixture&) { test::fs::create_directory("sub/data.bin"); }, {}},
        // What a look-up in any letter case finds changes with the names
        // there that match, and only with them.
        content_case{"searched_directory_now_holds_the_name_in_other_letters", RC_REF, RCL,
                     [](fixture& f) { f.place("sub/NAMED.ICO", "nearer\n", T - 100); },
                     {rcl_obj}},
        content_case{"the_name_in_other_letters_beside_the_file_found", RC_REF, RCL,
                     [](fixture& f) { f.place("Named.ico", "exact\n", T - 100); }, {rcl_obj}},
        content_case{"searched_directory_gone", RC_REF, RCL,
                     [](fixture&) { test::fs::remove("sub"); }, {}},
        content_case{"searched_directory_holds_other_names", RC_REF, RCL,
                     [](fixture& f) { f.place("sub/named.icon", "other\n", T - 100); }, {}},
        // The object touched or copied: its bytes still say it is the one.
        content_case{"object_touched_input_restored", RC_REF, RCL,
                     [](fixture& f) {
                         test::set_stamp("hello.rbj", T + 500);
                         f.rewrite_keeping_the_time("data.bin", "DATA\n");
                     },
                     {rcl_obj}},
        // Another object: the stamps decide, and the restored file is old.
        content_case{"object_rewritten", RC_REF, RCL,
                     [](fixture& f) {
                         f.place("hello.rbj", "another\n", T + 500);
                         f.rewrite_keeping_the_time("data.bin", "DATA\n");
                     },
                     {}},
        // The record of a tree copied with its records: it names the
        // files of the original, unchanged; the scan of the copy decides.
        content_case{"record_of_another_tree", RC_REF, RCL,
                     [](fixture& f) {
                         test::fs::create_directory("orig");
                         for (const char* name : {"hello.rc", "named.ico", "data.bin", "hello.rbj"}) {
                             test::fs::copy_file(name, test::fs::path("orig") / name);
                         }
                         f.write("hello.rbj.d",
                                 f.record_of("orig/hello.rc", "orig/hello.rbj",
                                             {"orig/hello.rc", "orig/named.ico", "orig/data.bin"}));
                         f.place("named.ico", "new icon\n", T + 20);
                     },
                     {rcl_obj}},
        // res2coff made the object since, from a compiled resource that no
        // record ties to the script: the time rules decide, and the script
        // is not newer.
        content_case{"object_of_another_compile", RC_REF, RCL,
                     [](fixture& f) {
                         f.place("hello.res", "res\n", T);
                         f.write("hello.rbj.d", f.record_of("hello.res", "hello.rbj", {"hello.res"}));
                     },
                     {}},
        // The same, the script newer than the object.
        content_case{"object_of_another_compile_older_than_the_script", RC_REF, RCL,
                     [](fixture& f) {
                         f.place("hello.res", "res\n", T);
                         f.write("hello.rbj.d", f.record_of("hello.res", "hello.rbj", {"hello.res"}));
                         f.place("hello.rc", "1 ICON \"named.ico\"\n", T + 10);
                     },
                     {rcl_obj}},
        content_case{"rc_chain_nothing_changed", RC_REF, RC, [](fixture&) {}, {}},
        content_case{"rc_chain_restored_input", RC_REF, RC,
                     [](fixture& f) { f.rewrite_keeping_the_time("named.ico", "ICON\n"); },
                     {rc, res2coff}},
        content_case{"rc_chain_compiled_resource_replaced", RC_REF, RC,
                     [](fixture& f) { f.rewrite_keeping_the_time("hello.res", "RES\n"); },
                     {rc, res2coff}},
        // rcl made the object since, from the script as it is now: the
        // step from the script is fresh whatever programs made it, so the
        // two chains never undo each other's work.
        content_case{"rc_chain_object_of_another_compile", RC_REF, RC,
                     [](fixture& f) {
                         f.place("hello.rbj", "by rcl\n", T + 1);
                         f.write("hello.rbj.d",
                                 f.record_of("hello.rc", "hello.rbj",
                                             {"hello.rc", "named.ico", "data.bin"}));
                     },
                     {}},
        // The same object by rcl, for the step from the compiled resource:
        // fresh, since the compiled resource too was made from the script
        // as it is now.
        content_case{"res_reference_object_made_from_the_script", RES_REF, RC,
                     [](fixture& f) {
                         f.place("hello.rbj", "by rcl\n", T + 1);
                         f.write("hello.rbj.d",
                                 f.record_of("hello.rc", "hello.rbj",
                                             {"hello.rc", "named.ico", "data.bin"}));
                     },
                     {}},
        // ... and when a newer compiled resource was put in place since,
        // which no record describes, the time rules make it the object.
        content_case{"res_reference_object_made_from_the_script_res_replaced", RES_REF, RC,
                     [](fixture& f) {
                         f.place("hello.rbj", "by rcl\n", T + 1);
                         f.write("hello.rbj.d",
                                 f.record_of("hello.rc", "hello.rbj",
                                             {"hello.rc", "named.ico", "data.bin"}));
                         f.place("hello.res", "RES\n", T + 10);
                     },
                     {res2coff}},
        // The script touched, its bytes the same: an exact record says
        // fresh, a record of the scan's that may miss an input (here the
        // older tool's record of the whole step, which has no mark of a
        // scan that saw everything) leaves it to the time rules.
        content_case{"rc_chain_exact_record_script_touched", RC_REF, RC,
                     [](fixture& f) { f.place("hello.rc", "1 ICON \"named.ico\"\n", T + 10); }, {}},
        content_case{"rc_chain_older_scan_record_script_touched", RC_REF, RC,
                     [](fixture& f) {
                         compile_record older = f.record_of("hello.rc", "hello.rbj", {"hello.rc", "named.ico"});
                         older.origin = record_origin::SCAN_RC;
                         f.write("hello.rbj.d", older);
                         f.place("hello.rc", "1 ICON \"named.ico\"\n", T + 10);
                     },
                     {rc, res2coff}},
        content_case{"rc_chain_older_scan_record_nothing_changed", RC_REF, RC,
                     [](fixture& f) {
                         compile_record older = f.record_of("hello.rc", "hello.rbj", {"hello.rc", "named.ico"});
                         older.origin = record_origin::SCAN_RC;
                         f.write("hello.rbj.d", older);
                     },
                     {}},
        // ... whose bytes still add to the time rules.
        content_case{"rc_chain_older_scan_record_input_restored", RC_REF, RC,
                     [](fixture& f) {
                         compile_record older = f.record_of("hello.rc", "hello.rbj", {"hello.rc", "named.ico"});
                         older.origin = record_origin::SCAN_RC;
                         f.write("hello.rbj.d", older);
                         f.rewrite_keeping_the_time("named.ico", "ICON\n");
                     },
                     {rc, res2coff}},
        // A .res reference: rc's step, then res2coff's by its own record.
        content_case{"res_reference_nothing_changed", RES_REF, RC, [](fixture&) {}, {}},
        content_case{"res_reference_input_restored", RES_REF, RC,
                     [](fixture& f) { f.rewrite_keeping_the_time("data.bin", "DATA\n"); },
                     {rc, res2coff}},
        content_case{"res_reference_res_restored", RES_REF, RC,
                     [](fixture& f) { f.rewrite_keeping_the_time("hello.res", "RES\n"); },
                     {res2coff}}),
    [](const auto& info) { return info.param.name; });

// A file touched is read once: its new state goes into the record, so the
// next run decides without reading it.
TEST_F(content_freshness, a_new_state_with_the_same_bytes_goes_into_the_record) {
    compiled_by_rcl();
    test::set_stamp(dir / "data.bin", T + 50);
    const compile_record before = *parse_compile_record(test::read_file(dir / "hello.rbj.d"));
    EXPECT_EQ(update_runs(RC_REF, RCL), std::vector<std::string>{});
    const std::optional<compile_record> after =
        parse_compile_record(test::read_file(dir / "hello.rbj.d"));
    ASSERT_TRUE(after);
    compile_record expected = before;
    expected.inputs[2] = entry("data.bin");
    EXPECT_EQ(*after, expected);
    EXPECT_NE(after->inputs[2].state, before.inputs[2].state);
}

TEST_F(content_freshness, a_record_without_its_content_part_leaves_the_stamps_to_decide) {
    place("hello.rbj", "object\n", T + 1);
    test::write_file(dir / "hello.rbj.d",
                     *format_dependency_rule({"hello.rbj", {absolute("hello.rc"), absolute("data.bin")}}));
    test::set_stamp(dir / "hello.rbj.d", T + 1);
    // Other bytes in the object's two seconds: not seen by the stamps.
    place("data.bin", "edited\n", T + 2);
    EXPECT_EQ(update_runs(RC_REF, RCL), std::vector<std::string>{});
    place("data.bin", "edited again\n", T + 3);
    EXPECT_EQ(update_runs(RC_REF, RCL), std::vector<std::string>{rcl_obj});
}

}  // namespace
}  // namespace resweld
