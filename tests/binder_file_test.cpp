/*
 * Tests the rewriting of ".rc" and ".res" references to ".rbj" in a binder file, from the bare
 * text up to failing disks. patch_text is run on strings with a callback that records the updates
 * asked for. fix_file then works on real files in a sandbox, where doubles stand in for the
 * resource tools and log their runs. The later fixtures build on binder_file and pass a
 * faulty_disk that fails at a chosen step. What counts throughout is the text, the tool runs,
 * context.status and the files left behind.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "binder_file.h"
#include "platform.h"
#include "failure.h"
#include "support/faulty_disk.h"
#include "support/support.h"

namespace resweld {
namespace {

using test::faulty_disk;

// The kind follows from the reference: ".rc" asks for RCL, ".res" for RC.
constexpr compiler_kind RCL = compiler_kind::RCL_EXE;
constexpr compiler_kind RC = compiler_kind::RC_EXE;

struct patch_case {
    std::string name;
    std::string unit;
    std::string text;
    std::string patched;
    // The updates expected, in text order; a reference that is left alone adds none.
    std::vector<compiler_kind> calls;
};

void PrintTo(const patch_case& c, std::ostream* os) { *os << c.name; }

class patch : public ::testing::TestWithParam<patch_case> {};

TEST_P(patch, rewrites_each_reference_after_its_update) {
    const patch_case& c = GetParam();
    std::vector<compiler_kind> calls;
    patch_result result =
        patch_text(c.text, c.unit, binder_buffer, [&](compiler_kind k) { calls.push_back(k); });
    EXPECT_EQ(result.text, c.patched);
    EXPECT_EQ(result.changed, c.text != c.patched);
    EXPECT_EQ(calls, c.calls);
}

// The text is folded to lower case for the comparison, the unit is not, so a unit with a capital
// never matches. At least one byte must precede the unit. The full stop may stand no later than
// three bytes before the original end: in "xhello.rc hello.rc", 18 bytes long, the last allowed
// index is 15, and the first insertion moves the second full stop from 15 to 16. In "xj.rc.rcaaa"
// the inserted "j" itself becomes the unit before the second full stop.
INSTANTIATE_TEST_SUITE_P(
    texts, patch,
    ::testing::Values(
        patch_case{"empty", "hello", "", "", {}},
        patch_case{"no_reference", "hello", "pragma hello.adb;", "pragma hello.adb;", {}},
        patch_case{"res_same_length", "hello", "  \"hello.res\";", "  \"hello.rbj\";", {RC}},
        patch_case{"rc_grows", "hello", "  \"hello.rc\";\n", "  \"hello.rbj\";\n", {RCL}},
        patch_case{"stored_bytes_folded", "hello", "  HELLO.RES ", "  HELLO.rbj ", {RC}},
        patch_case{"latin1_folded", "h\xe9llo", " H\xc9LLO.rc ", " H\xc9LLO.rbj ", {RCL}},
        patch_case{"capital_in_unit_never_matches", "Hello", "  Hello.rc  ", "  Hello.rc  ", {}},
        patch_case{"byte_before_unit_not_tested", "hello", "xhello.rc;", "xhello.rbj;", {RCL}},
        patch_case{"only_extension_start_compared", "hello", " hello.rcx hello.resource ",
                   " hello.rbjx hello.rbjource ", {RCL, RC}},
        patch_case{"rbj_left_alone", "hello", "  hello.rbj  ", "  hello.rbj  ", {}},
        patch_case{"other_unit", "hello", "  world.rc  ", "  world.rc  ", {}},
        patch_case{"at_first_byte_not_found", "hello", "hello.rc  ", "hello.rc  ", {}},
        patch_case{"rc_as_last_bytes", "hello", "xhello.rc", "xhello.rbj", {RCL}},
        patch_case{"re_as_last_bytes", "hello", "xhello.re", "xhello.re", {}},
        patch_case{"res_needs_three_bytes", "hello", "xhello.res", "xhello.rbj", {RC}},
        patch_case{"two_references_in_text_order", "hello", " hello.res hello.rc ",
                   " hello.rbj hello.rbj ", {RC, RCL}},
        // The range stays that of the original length: the second full stop
        // moved past it.
        patch_case{"range_fixed_after_insertion", "hello", "xhello.rc hello.rc",
                   "xhello.rbj hello.rc", {RCL}},
        // The comparison sees the text as rewritten so far.
        patch_case{"inserted_bytes_are_text", "j", "xj.rc.rcaaa", "xj.rbj.rbjaaa", {RCL, RCL}},
        patch_case{"nul_bytes_pass", "hello", std::string("\0hello.rc\0", 10),
                   std::string("\0hello.rbj\0", 11), {RCL}}),
    [](const auto& info) { return info.param.name; });

TEST(patch_limit, growth_past_the_limit_fails_after_the_update) {
    int calls = 0;
    // The text has 9 bytes and grows to 10, so a limit of 10 is just enough and 9 is not. The
    // final count of 2 shows that the callback had already run in the call that throws.
    EXPECT_NO_THROW(patch_text(" hello.rc", "hello", 10, [&](compiler_kind) { ++calls; }));
    EXPECT_THROW(patch_text(" hello.rc", "hello", 9, [&](compiler_kind) { ++calls; }),
                 range_error);
    EXPECT_EQ(calls, 2);
}

class binder_file : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const char* tool : {"rc", "rcl", "res2coff"}) install_double(tool);
        test::write_file(dir / "hello.rc", "script\n");
        // The script gets a fixed time and has no hello.rbj beside it, so an update has to run a
        // tool. A test that wants a fresh object adds one with a later stamp.
        test::set_stamp(dir / "hello.rc", 1700000000);
    }

    // Leaves the binder file with a known stamp, to see whether it was written.
    void binder(const std::string& text) {
        test::write_file(dir / "b~hello.adb", text);
        // Must follow the write, which sets the current time.
        test::set_stamp(dir / "b~hello.adb", 1600000000);
    }

    std::string binder_text() const { return test::read_file(dir / "b~hello.adb"); }

    bool binder_untouched() const {
        // The time also gives away a rewrite with identical bytes, which comparing the text would
        // miss.
        return platform::file_stamp("b~hello.adb") == std::int64_t{1600000000};
    }

    // Nothing but the files the test made and the tools wrote is left.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : test::fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        // Byte order puts "bin" before "b~hello.adb", as "i" is 0x69 and "~" is 0x7e; the expected
        // lists have to follow it.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(binder_file, is_rewritten_after_the_resource_is_rebuilt) {
    binder("   pragma Linker_Options (\"hello.rc\");\n");
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(binder_text(), "   pragma Linker_Options (\"hello.rbj\");\n");
    // A log line holds the tool's name, then its arguments in brackets.
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
    EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rc",
                                                 "runs.log"}));
    EXPECT_EQ(context.status, 0);
}

TEST_F(binder_file, without_references_is_not_written) {
    // No hello.rbj exists in the sandbox, yet no tool runs: a reference that already says ".rbj"
    // asks for no update.
    binder("   pragma Linker_Options (\"hello.rbj\");\n");
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_TRUE(binder_untouched());
    EXPECT_TRUE(runs().empty());
}

TEST_F(binder_file, may_grow_to_exactly_the_buffer_size) {
    // The reference with its leading blank takes 9 bytes, so the text is binder_buffer - 1 long
    // and the one byte gained fills the buffer exactly. The blank is needed, as a unit at the very
    // first byte is not found.
    std::string text = " hello.rc" + std::string(binder_buffer - 1 - 9, ';');
    binder(text);
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(binder_text().size(), binder_buffer);
}

struct refusal_case {
    std::string name;
    std::string binder_name;
    std::string text;  // of b~hello.adb
    // Tells a refusal before the update from a failure after it.
    bool tool_runs;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class refusal : public binder_file, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(refusal, leaves_the_binder_file_as_it_was_and_sets_status_1) {
    const refusal_case& c = GetParam();
    binder(c.text);
    run_context context;
    EXPECT_THROW(fix_file(c.binder_name, context), failure);
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(binder_text(), c.text);
    EXPECT_TRUE(binder_untouched());
    EXPECT_EQ(runs().size(), c.tool_runs ? 1u : 0u);
}

// The last two cases lie on either side of the size check. 9 + (binder_buffer - 8) is one byte
// more than the buffer holds, so the file is refused before a tool runs. 9 + (binder_buffer - 9)
// fits exactly, so the tool runs, and only then does the extra byte of ".rbj" fail.
INSTANTIATE_TEST_SUITE_P(
    failures, refusal,
    ::testing::Values(
        refusal_case{"no_such_file", "b~other.adb", " hello.rc", false},
        refusal_case{"empty_name", "", " hello.rc", false},
        refusal_case{"parent_directory", "../b~hello.adb", " hello.rc", false},
        refusal_case{"subdirectory", "bin/b~hello.adb", " hello.rc", false},
        refusal_case{"backslash", "bin\\b~hello.adb", " hello.rc", false},
        refusal_case{"drive", "c:b~hello.adb", " hello.rc", false},
        refusal_case{"longer_than_the_buffer", "b~hello.adb",
                     " hello.rc" + std::string(binder_buffer - 8, ';'), false},
        refusal_case{"full_buffer_cannot_grow", "b~hello.adb",
                     " hello.rc" + std::string(binder_buffer - 9, ';'), true}),
    [](const auto& info) { return info.param.name; });

TEST_F(binder_file, a_tool_failing_at_the_second_reference_changes_nothing) {
    test::write_file(dir / "hello.rbj", "object\n");
    test::set_stamp(dir / "hello.rbj", 1700000010);  // the ".rc" reference is fresh
    // Makes the rcl double exit with 3. The first reference needs no run, so the failure comes at
    // ".res", when the first is already dealt with. The file still shows both old references,
    // because nothing is written until the whole text is done.
    env("DOUBLE_EXIT_rcl", "3");
    binder(" hello.rc hello.res ");
    run_context context;
    EXPECT_THROW(fix_file("b~hello.adb", context), run_error);
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(binder_text(), " hello.rc hello.res ");
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-r] [hello.res]"});
}

const std::string one_reference = "   pragma Linker_Options (\"hello.rc\");\n";
const std::string one_reference_patched = "   pragma Linker_Options (\"hello.rbj\");\n";

class write_fault : public binder_file, public ::testing::WithParamInterface<faulty_disk::step> {};

TEST_P(write_fault, leaves_the_binder_file_byte_identical_and_no_temporary) {
    binder(one_reference);
    faulty_disk disk(GetParam());
    run_context context;
    EXPECT_THROW(fix_file("b~hello.adb", context, disk), device_error);
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(binder_text(), one_reference);
    // A failed read comes before the update, so there is neither an object nor a log. The other
    // steps fail after the tool has run, and its output stays.
    if (GetParam() == faulty_disk::READ) {
        EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rc"}));
    } else {
        EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj",
                                                     "hello.rc", "runs.log"}));
    }
}

INSTANTIATE_TEST_SUITE_P(steps, write_fault,
                         ::testing::Values(faulty_disk::READ, faulty_disk::WRITE_HALF,
                                           faulty_disk::COMMIT, faulty_disk::REPLACE));

// Where no temporary can be made, the file is written over.
class in_place : public binder_file, public ::testing::WithParamInterface<faulty_disk::step> {};

TEST_P(in_place, a_failed_write_puts_the_old_bytes_back) {
    binder(one_reference);
    // The second argument refuses the temporary, which forces the write over the file itself.
    faulty_disk disk(GetParam(), true);
    run_context context;
    if (GetParam() == faulty_disk::NONE) {
        fix_file("b~hello.adb", context, disk);
        EXPECT_EQ(binder_text(), one_reference_patched);
        EXPECT_EQ(context.status, 0);
    } else {
        EXPECT_THROW(fix_file("b~hello.adb", context, disk), device_error);
        // By the time of the failure the file may already hold part of the new text, so the old
        // bytes have to be written again.
        EXPECT_EQ(binder_text(), one_reference);
        EXPECT_EQ(context.status, 1);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rc",
                                                 "runs.log"}));
}

// REPLACE is not among the steps, as without a temporary there is nothing to put in the file's
// place.
INSTANTIATE_TEST_SUITE_P(steps, in_place,
                         ::testing::Values(faulty_disk::NONE, faulty_disk::WRITE_HALF,
                                           faulty_disk::COMMIT));

TEST_F(binder_file, in_place_says_so_when_the_old_bytes_cannot_go_back_either) {
    binder(one_reference);
    faulty_disk disk(faulty_disk::WRITE_HALF, true);
    // The fault strikes twice: on writing the new text and again on putting the old one back. In
    // the in_place tests, which leave this field alone, the second write succeeds.
    disk.faulty_files = 2;
    run_context context;
    // Caught by hand because the message matters: it has to carry both errors, the first one in
    // front.
    try {
        fix_file("b~hello.adb", context, disk);
        ADD_FAILURE() << "no failure";
    } catch (const device_error& e) {
        EXPECT_EQ(e.message(),
                  "injected write failure; the old text could not be put back: injected write "
                  "failure");
    }
    EXPECT_EQ(context.status, 1);
}

// Leftovers of killed runs under every name an older tool would have tried.
TEST_F(binder_file, leftover_temporaries_do_not_block_the_write_back) {
    binder(one_reference);
    std::vector<std::string> expected{"bin", "b~hello.adb", "hello.rbj", "hello.rc", "runs.log"};
    for (int i = 0; i < 100; ++i) {
        std::string name = "b~hello.adb.resweld-" + std::to_string(i);
        test::write_file(dir / name, "left over\n");
        expected.push_back(name);
    }
    // Counting order is not byte order: "resweld-10" sorts before "resweld-2".
    std::sort(expected.begin(), expected.end());
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(binder_text(), one_reference_patched);
    // The leftovers are neither reused nor cleared away, and the run adds none of its own.
    EXPECT_EQ(files(), expected);
}

TEST_F(binder_file, temporary_names_differ_from_run_to_run) {
    binder(one_reference);
    platform::file_system& disk = platform::disk();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        platform::temporary temp = disk.create_beside("b~hello.adb");
        ASSERT_NE(temp.file, nullptr);
        names.push_back(temp.name);
        // Closes the file but leaves it on disk, so the next round meets the earlier names; they
        // are removed by name further down.
        temp.file.reset();
    }
    // std::unique finds only neighbouring duplicates, hence the sort.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("b~hello.adb.resweld-", 0), 0u) << name;
        disk.remove(name);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rc"}));
}

}  // namespace
}  // namespace resweld
