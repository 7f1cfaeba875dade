#include <algorithm>
#include <string>
#include <vector>

#include "binder_file.h"
#include "platform.h"
#include "failure.h"
#include "support/faulty_disk.h"
#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

using test::faulty_disk;

constexpr resource_kind RC_REF = resource_kind::RC;
constexpr resource_kind RES_REF = resource_kind::RES;

// One call of the reference handler: the directory and the kind of file named.
struct call {
    std::string directory;
    resource_kind referenced;
    bool operator==(const call& other) const {
        return directory == other.directory && referenced == other.referenced;
    }
};

void PrintTo(const call& c, std::ostream* os) {
    *os << "{\"" << c.directory << "\", " << (c.referenced == RES_REF ? "RES" : "RC") << "}";
}

const call res_ref{"", RES_REF};
const call rc_ref{"", RC_REF};

struct patch_case {
    std::string name;
    std::string unit;
    std::string text;
    std::string patched;
    std::vector<call> calls;
};

void PrintTo(const patch_case& c, std::ostream* os) { *os << c.name; }

patch_result patch_recording(std::string_view text, std::string_view unit,
                             std::vector<call>& calls) {
    return patch_text(text, unit, [&](std::string_view directory, std::string_view, resource_kind referenced) {
        calls.push_back({std::string(directory), referenced});
    });
}

class patch : public ::testing::TestWithParam<patch_case> {};

TEST_P(patch, rewrites_each_reference_after_its_update) {
    const patch_case& c = GetParam();
    std::vector<call> calls;
    patch_result result = patch_recording(c.text, c.unit, calls);
    EXPECT_EQ(result.text, c.patched);
    EXPECT_EQ(result.changed, c.text != c.patched);
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    texts, patch,
    ::testing::Values(
        patch_case{"empty", "hello", "", "", {}},
        patch_case{"no_reference", "hello", "pragma hello.adb;", "pragma hello.adb;", {}},
        patch_case{"res_same_length", "hello", "  \"hello.res\";", "  \"hello.rbj\";", {res_ref}},
        patch_case{"rc_grows", "hello", "  \"hello.rc\";\n", "  \"hello.rbj\";\n", {rc_ref}},
        patch_case{"stored_bytes_folded", "hello", "  HELLO.RES ", "  HELLO.rbj ", {res_ref}},
        patch_case{"latin1_folded", "h\xe9llo", " H\xc9LLO.rc ", " H\xc9LLO.rbj ", {rc_ref}},
        // The unit's name in capitals, as gnatbind names the binder file of
        // Hello.adb, b~Hello.adb: found in any letters too.
        patch_case{"capital_in_unit", "Hello", "  Hello.rc  ", "  Hello.rbj  ", {rc_ref}},
        patch_case{"capital_in_unit_other_letters_in_text", "Hello", " hello.res HELLO.rc ",
                   " hello.rbj HELLO.rbj ", {res_ref, rc_ref}},
        patch_case{"latin1_capital_in_unit", "H\xc9llo", " h\xe9LLO.rc ", " h\xe9LLO.rbj ", {rc_ref}},
        patch_case{"byte_before_unit_not_tested", "hello", "xhello.rc;", "xhello.rbj;", {rc_ref}},
        patch_case{"only_extension_start_compared", "hello", " hello.rcx hello.resource ",
                   " hello.rbjx hello.rbjource ", {rc_ref, res_ref}},
        patch_case{"rbj_left_alone", "hello", "  hello.rbj  ", "  hello.rbj  ", {}},
        patch_case{"other_unit", "hello", "  world.rc  ", "  world.rc  ", {}},
        patch_case{"at_first_byte_not_found", "hello", "hello.rc  ", "hello.rc  ", {}},
        patch_case{"rc_as_last_bytes", "hello", "xhello.rc", "xhello.rbj", {rc_ref}},
        patch_case{"re_as_last_bytes", "hello", "xhello.re", "xhello.re", {}},
        patch_case{"res_needs_three_bytes", "hello", "xhello.res", "xhello.rbj", {res_ref}},
        patch_case{"two_references_in_text_order", "hello", " hello.res hello.rc ",
                   " hello.rbj hello.rbj ", {res_ref, rc_ref}},
        // The range stays that of the original length: the second full stop
        // moved past it.
        patch_case{"range_fixed_after_insertion", "hello", "xhello.rc hello.rc",
                   "xhello.rbj hello.rc", {rc_ref}},
        // The comparison sees the text as rewritten so far.
        patch_case{"inserted_bytes_are_text", "j", "xj.rc.rcaaa", "xj.rbj.rbjaaa", {rc_ref, rc_ref}},
        patch_case{"nul_bytes_pass", "hello", std::string("\0hello.rc\0", 10),
                   std::string("\0hello.rbj\0", 11), {rc_ref}}),
    [](const auto& info) { return info.param.name; });

// Where the script of a reference is: the whole option the reference stands
// in, when a directory separator comes right before the unit name.
INSTANTIATE_TEST_SUITE_P(
    directories, patch,
    ::testing::Values(
        patch_case{"option_list_line", "hello", "   --   res/hello.rc\n",
                   "   --   res/hello.rbj\n", {{"res/", RC_REF}}},
        patch_case{"directory_with_a_blank", "hello", "   --   my res/hello.rc\n",
                   "   --   my res/hello.rbj\n", {{"my res/", RC_REF}}},
        patch_case{"compiled_resource", "hello", "   --   lib/res/hello.res\n",
                   "   --   lib/res/hello.rbj\n", {{"lib/res/", RES_REF}}},
        patch_case{"working_directory_named", "hello", "   --   ./hello.rc\n",
                   "   --   ./hello.rbj\n", {rc_ref}},
        patch_case{"working_directory_twice_is_a_path", "hello", "   --   ././hello.rc\n",
                   "   --   ././hello.rbj\n", {{"././", RC_REF}}},
        patch_case{"backslash", "hello", "   --   res\\hello.rc\n", "   --   res\\hello.rbj\n",
                   {{"res\\", RC_REF}}},
        // Where a backslash is only a byte of a file name, ".\hello.rc" is
        // a file of that name, and the tools must work on the file the
        // linker gets.
        patch_case{"dot_backslash", "hello", "   --   .\\hello.rc\n", "   --   .\\hello.rbj\n",
                   {platform::backslash_separates_directories ? rc_ref : call{".\\", RC_REF}}},
        patch_case{"absolute", "hello", "   --   /opt/res/hello.rc\n",
                   "   --   /opt/res/hello.rbj\n", {{"/opt/res/", RC_REF}}},
        patch_case{"drive", "hello", "   --   C:\\res\\hello.res\r\n",
                   "   --   C:\\res\\hello.rbj\r\n", {{"C:\\res\\", RES_REF}}},
        patch_case{"quote_in_an_option", "hello", "   --   x\"y/hello.rc\n",
                   "   --   x\"y/hello.rbj\n", {{"x\"y/", RC_REF}}},
        patch_case{"linker_switch_is_part_of_the_option", "hello", "   --   -Wl,res/hello.rc\n",
                   "   --   -Wl,res/hello.rbj\n", {{"-Wl,res/", RC_REF}}},
        patch_case{"comment_without_blanks", "hello", "--res/hello.rc", "--res/hello.rbj",
                   {{"res/", RC_REF}}},
        patch_case{"one_option_per_line", "hello", "   --   a/hello.rc b/hello.res\n",
                   "   --   a/hello.rbj b/hello.rbj\n", {{"a/", RC_REF}, {"a/hello.rbj b/", RES_REF}}},
        patch_case{"each_line_its_own_option", "hello",
                   "   --   a/hello.rc\r\n   --   b/hello.res\r\n",
                   "   --   a/hello.rbj\r\n   --   b/hello.rbj\r\n", {{"a/", RC_REF}, {"b/", RES_REF}}},
        patch_case{"string_literal", "hello", "   pragma Linker_Options (\"my res/hello.rc\");\n",
                   "   pragma Linker_Options (\"my res/hello.rbj\");\n", {{"my res/", RC_REF}}},
        patch_case{"code_without_quotes", "hello", "  x := a/hello.rc;", "  x := a/hello.rbj;",
                   {{"x := a/", RC_REF}}},
        patch_case{"nul_ends_an_option", "hello", std::string("   --   a\0res/hello.rc\n", 22),
                   std::string("   --   a\0res/hello.rbj\n", 23), {{"res/", RC_REF}}},
        patch_case{"unit_right_after_the_separator_only", "hello", "   --   res/xhello.rc\n",
                   "   --   res/xhello.rbj\n", {rc_ref}},
        patch_case{"separator_before_the_option", "hello", "/\n/hello.rc", "/\n/hello.rbj",
                   {{"/", RC_REF}}}),
    [](const auto& info) { return info.param.name; });

// Texts far longer than a fixed buffer would hold, with a reference every
// few bytes: every one is found and rewritten in one linear pass. The
// tail, as long as the text grows, keeps the last references inside the
// range, which the original length fixes.
TEST(patch_big_text, a_mebibyte_of_references_is_patched_whole) {
    std::string text, patched;
    std::size_t pieces = 0;
    while (text.size() < 1024 * 1024) {
        text += "   --   hello.rc\n   --   res/HELLO.RES\n";
        patched += "   --   hello.rbj\n   --   res/HELLO.rbj\n";
        ++pieces;
    }
    text += std::string(pieces, '-');
    patched += std::string(pieces, '-');
    std::vector<call> calls;
    patch_result result = patch_recording(text, "hello", calls);
    EXPECT_TRUE(result.text == patched);  // no diff of a mebibyte on failure
    EXPECT_EQ(result.text.size(), text.size() + pieces);
    ASSERT_EQ(calls.size(), 2 * pieces);
    EXPECT_EQ(calls.front(), rc_ref);
    EXPECT_EQ(calls.back(), (call{"res/", RES_REF}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), rc_ref), static_cast<long>(pieces));
}

class binder_file : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const std::string& tool : tool_programs()) install_double(tool);
        test::write_file(dir / "hello.rc", "script\n");
        test::set_stamp(dir / "hello.rc", 1700000000);
    }

    // Leaves the binder file with a known stamp, to see whether it was written.
    void binder(const std::string& text) {
        test::write_file(dir / "b~hello.adb", text);
        test::set_stamp(dir / "b~hello.adb", 1600000000);
    }

    std::string binder_text() const { return test::read_file(dir / "b~hello.adb"); }

    bool binder_untouched() const {
        return platform::file_stamp("b~hello.adb") == std::int64_t{1600000000};
    }

    // Nothing but the files the test made and the tools wrote is left.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : test::fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(binder_file, is_rewritten_after_the_resource_is_rebuilt) {
    binder("   pragma Linker_Options (\"hello.rc\");\n");
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(binder_text(), "   pragma Linker_Options (\"hello.rbj\");\n");
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
    EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rbj.d", "hello.rc",
                                                 "runs.log"}));
    EXPECT_EQ(context.status, 0);
}

TEST_F(binder_file, without_references_is_not_written) {
    binder("   pragma Linker_Options (\"hello.rbj\");\n");
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_TRUE(binder_untouched());
    EXPECT_TRUE(runs().empty());
}

TEST_F(binder_file, grows_past_100000_bytes) {
    const std::string filler(100000 - 2 * 10, ';');
    binder(" hello.rc " + filler + " hello.rc ");
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_TRUE(binder_text() == " hello.rbj " + filler + " hello.rbj ");
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
}

// The cap is a refusal before anything runs, not a cut: a file of the
// cap's length is patched to its last examined position.
TEST_F(binder_file, is_patched_up_to_the_cap_and_refused_past_it_before_any_tool) {
    std::string text = " hello.rc" + std::string(binder_file_cap - 9 - 10, ';') + " hello.rc ";
    ASSERT_EQ(text.size(), binder_file_cap);
    binder(text);
    run_context context;
    fix_file("b~hello.adb", context);
    // The last full stop moved to the last position examined.
    text.replace(text.size() - 3, 2, "rbj");
    text.replace(7, 2, "rbj");
    EXPECT_TRUE(binder_text() == text);  // no diff of 64 MiB on failure
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});

    text = " hello.rc" + std::string(binder_file_cap - 8, ';');
    binder(text);
    test::fs::remove(dir / "hello.rbj");
    EXPECT_THROW(fix_file("b~hello.adb", context), range_error);
    EXPECT_EQ(context.status, 1);
    EXPECT_TRUE(binder_untouched());
    EXPECT_EQ(test::fs::file_size(dir / "b~hello.adb"), binder_file_cap + 1);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(binder_file, names_the_script_in_the_directory_of_the_reference) {
    test::fs::create_directories(dir / "my res");
    test::write_file(dir / "my res" / "hello.rc", "script\n");
    binder("   --   my res/hello.rc\n   --   ./hello.res\n");
    run_context context;
    context.compiler = compiler_kind::RC_EXE;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(binder_text(), "   --   my res/hello.rbj\n   --   ./hello.rbj\n");
    EXPECT_EQ(runs(), (std::vector<std::string>{"rc [my res/hello.rc]",
                                                "res2coff [-i] [my res/hello.res] [-o] [my res/hello.rbj]",
                                                "rc [hello.rc]",
                                                "res2coff [-i] [hello.res] [-o] [hello.rbj]"}));
    EXPECT_TRUE(test::fs::exists(dir / "my res" / "hello.rbj"));
}

struct fallback_case {
    std::string name;
    std::vector<std::string> present;  // binder files there, each naming its own unit's script
    std::string patched;               // the one rewritten
    std::string run;
};

void PrintTo(const fallback_case& c, std::ostream* os) { *os << c.name; }

class name_fallback : public binder_file, public ::testing::WithParamInterface<fallback_case> {};

// gnatbind names the binder file of a child unit parent.child, in
// parent-child.adb, after the file: b~parent-child.adb.
TEST_P(name_fallback, patches_the_first_binder_file_there_as_its_own_unit) {
    const fallback_case& c = GetParam();
    for (const char* unit : {"parent.child", "parent-child"}) {
        test::write_file(dir / (std::string(unit) + ".rc"), "script\n");
    }
    for (const std::string& file : c.present) {
        const std::string unit = file.substr(2, file.size() - 6);
        test::write_file(dir / file, "   --   " + unit + ".rc\n");
    }
    run_context context;
    fix_file("b~parent.child.adb", "b~parent-child.adb", context);
    for (const std::string& file : c.present) {
        const std::string unit = file.substr(2, file.size() - 6);
        EXPECT_EQ(test::read_file(dir / file),
                  "   --   " + unit + (file == c.patched ? ".rbj\n" : ".rc\n"))
            << file;
    }
    EXPECT_EQ(runs(), std::vector<std::string>{c.run});
}

INSTANTIATE_TEST_SUITE_P(
    files, name_fallback,
    ::testing::Values(
        fallback_case{"unit_name_first", {"b~parent.child.adb", "b~parent-child.adb"},
                      "b~parent.child.adb", "rcl [-i] [parent.child.rc] [-o] [parent.child.rbj]"},
        fallback_case{"only_the_gnatbind_name", {"b~parent-child.adb"}, "b~parent-child.adb",
                      "rcl [-i] [parent-child.rc] [-o] [parent-child.rbj]"}),
    [](const auto& info) { return info.param.name; });

struct refusal_case {
    std::string name;
    std::string binder_name;
    std::string fallback;
    std::string text;  // of b~hello.adb
    std::string message;  // how the name failure's message begins
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class refusal : public binder_file, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(refusal, leaves_the_binder_file_as_it_was_and_sets_status_1) {
    const refusal_case& c = GetParam();
    binder(c.text);
    run_context context;
    try {
        fix_file(c.binder_name, c.fallback, context);
        ADD_FAILURE() << "no failure";
    } catch (const name_error& e) {
        // The system's own reason may follow.
        EXPECT_EQ(e.message().substr(0, c.message.size()), c.message);
    }
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(binder_text(), c.text);
    EXPECT_TRUE(binder_untouched());
    EXPECT_TRUE(runs().empty());
}

// A fallback that would be there does not lift a refusal of the first name.
INSTANTIATE_TEST_SUITE_P(
    failures, refusal,
    ::testing::Values(
        refusal_case{"no_such_file", "b~other.adb", "", " hello.rc",
                     "no file \"b~other.adb\" to open for reading"},
        refusal_case{"fallback_the_same_name", "b~other.adb", "b~other.adb", " hello.rc",
                     "no file \"b~other.adb\" to open for reading"},
        refusal_case{"neither_name", "b~other.adb", "b~another.adb", " hello.rc",
                     "no binder file \"b~other.adb\" (named after the unit) nor "
                     "\"b~another.adb\" (named after the ALI file); no file "
                     "\"b~another.adb\" to open for reading"},
        refusal_case{"empty_name", "", "b~hello.adb", " hello.rc",
                     "no binder file name: the ALI file could not be read or names no unit"},
        refusal_case{"parent_directory", "../b~hello.adb", "b~hello.adb", " hello.rc",
                     "binder file name \"../b~hello.adb\" holds a directory separator; it must "
                     "name a file in the working directory"},
        refusal_case{"subdirectory", "bin/b~hello.adb", "b~hello.adb", " hello.rc",
                     "binder file name \"bin/b~hello.adb\" holds a directory separator; it must "
                     "name a file in the working directory"},
        refusal_case{"backslash", "bin\\b~hello.adb", "b~hello.adb", " hello.rc",
                     "binder file name \"bin\\b~hello.adb\" holds a directory separator; it "
                     "must name a file in the working directory"},
        refusal_case{"drive", "c:b~hello.adb", "b~hello.adb", " hello.rc",
                     "binder file name \"c:b~hello.adb\" holds a directory separator; it must "
                     "name a file in the working directory"},
        refusal_case{"nul", std::string("b~h\0.adb", 9), "b~hello.adb", " hello.rc",
                     "the binder file name holds a NUL byte after \"b~h\"; no file can have "
                     "that name"}),
    [](const auto& info) { return info.param.name; });

TEST_F(binder_file, a_tool_failing_at_the_second_reference_changes_nothing) {
    test::write_file(dir / "hello.rbj", "object\n");
    test::set_stamp(dir / "hello.rbj", 1700000010);  // the ".rc" reference is fresh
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
    if (GetParam() == faulty_disk::READ) {
        EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rc"}));
    } else {
        EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rbj.d",
                                                     "hello.rc", "runs.log"}));
    }
}

INSTANTIATE_TEST_SUITE_P(steps, write_fault,
                         ::testing::Values(faulty_disk::READ, faulty_disk::WRITE_HALF,
                                           faulty_disk::COMMIT, faulty_disk::REPLACE));

// A reference that spells the unit in other letters than the unit's own
// (GNAT writes unit names in lower case): the files of the unit's own name
// are the resource files while one of them is there; only when none is,
// and one spelt as the reference is, do the reference's letters name all
// three. On a file system that finds names in any case, the unit's own
// names find those files, so nothing changes there (and these files could
// not stand side by side).
#ifndef _WIN32
struct spelling_case {
    std::string name;
    std::string reference;
    std::vector<std::string> files;  // all older than the script, the first file
    std::vector<std::string> runs;
    std::string patched;
};

void PrintTo(const spelling_case& c, std::ostream* os) { *os << c.name; }

class reference_spelling : public test::sandbox,
                           public ::testing::WithParamInterface<spelling_case> {};

TEST_P(reference_spelling, picks_the_files_the_linker_will_read) {
    const spelling_case& c = GetParam();
    for (const char* tool : {"rcl", "res2coff"}) install_double(tool);
    test::fs::create_directories(dir / "res");
    std::int64_t stamp = 1700000100;
    for (const std::string& file : c.files) place(file, "x\n", stamp -= 10);
    place("b~gwenerator.adb", "   --   " + c.reference + "\n", 1600000000);
    run_context context;
    fix_file("b~gwenerator.adb", context);
    EXPECT_EQ(runs(), c.runs);
    EXPECT_EQ(test::read_file(dir / "b~gwenerator.adb"), "   --   " + c.patched + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    cases, reference_spelling,
    ::testing::Values(
        spelling_case{"only_the_reference_spelling", "GWenerator.rc", {"GWenerator.rc"},
                      {"rcl [-i] [GWenerator.rc] [-o] [GWenerator.rbj]"}, "GWenerator.rbj"},
        spelling_case{"a_stale_object_in_the_reference_spelling",
                      "GWenerator.rc",
                      {"GWenerator.rc", "GWenerator.rbj"},
                      {"rcl [-i] [GWenerator.rc] [-o] [GWenerator.rbj]"},
                      "GWenerator.rbj"},
        spelling_case{"a_compiled_resource_in_the_reference_spelling",
                      "GWenerator.res",
                      {"GWenerator.res"},
                      {"res2coff [-i] [GWenerator.res] [-o] [GWenerator.rbj]"},
                      "GWenerator.rbj"},
        spelling_case{"in_a_directory", "res/GWenerator.rc", {"res/GWenerator.rc"},
                      {"rcl [-i] [res/GWenerator.rc] [-o] [res/GWenerator.rbj]"},
                      "res/GWenerator.rbj"},
        spelling_case{"the_units_own_script_is_there",
                      "GWenerator.rc",
                      {"gwenerator.rc", "GWenerator.rc"},
                      {"rcl [-i] [gwenerator.rc] [-o] [gwenerator.rbj]"},
                      "GWenerator.rbj"},
        spelling_case{"the_units_own_object_alone_is_there",
                      "GWenerator.rc",
                      {"GWenerator.rc", "gwenerator.rbj"},
                      {},
                      "GWenerator.rbj"},
        spelling_case{"stored_capitals_beside_the_units_script",
                      "GWENERATOR.RES",
                      {"gwenerator.rc", "GWENERATOR.RES"},
                      {"rcl [-i] [gwenerator.rc] [-r] [gwenerator.res]",
                       "res2coff [-i] [gwenerator.res] [-o] [gwenerator.rbj]"},
                      "GWENERATOR.rbj"},
        spelling_case{"no_file_at_all", "GWenerator.rc", {}, {}, "GWenerator.rbj"}),
    [](const auto& info) { return info.param.name; });

// A main in a file with capitals: gnatbind names the binder file after the
// file (b~Hello.adb for Hello.adb, whose unit is hello), and the reference
// names the resource files in its own letters.
struct capitals_case {
    std::string reference;
    std::string run;
};

void PrintTo(const capitals_case& c, std::ostream* os) { *os << c.reference; }

class main_file_in_capitals : public test::sandbox,
                              public ::testing::WithParamInterface<capitals_case> {};

TEST_P(main_file_in_capitals, its_references_name_the_files_as_they_spell_them) {
    const capitals_case& c = GetParam();
    install_double("rcl");
    test::fs::create_directories(dir / "res");
    place(c.reference, "x\n", 1700000000);
    place("b~Hello.adb", "   --   " + c.reference + "\n", 1600000000);
    run_context context;
    fix_file("b~hello.adb", "b~Hello.adb", context);
    EXPECT_EQ(runs(), std::vector<std::string>{c.run});
    std::string patched = c.reference;
    patched.replace(patched.size() - 2, 2, "rbj");
    EXPECT_EQ(test::read_file(dir / "b~Hello.adb"), "   --   " + patched + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    cases, main_file_in_capitals,
    ::testing::Values(capitals_case{"Hello.rc", "rcl [-i] [Hello.rc] [-o] [Hello.rbj]"},
                      capitals_case{"hello.rc", "rcl [-i] [hello.rc] [-o] [hello.rbj]"},
                      capitals_case{"res/HELLO.rc", "rcl [-i] [res/HELLO.rc] [-o] [res/HELLO.rbj]"}));
#endif

// Where no temporary can be made, the file is written over.
class in_place : public binder_file, public ::testing::WithParamInterface<faulty_disk::step> {};

TEST_P(in_place, a_failed_write_puts_the_old_bytes_back) {
    binder(one_reference);
    faulty_disk disk(GetParam(), true);
    run_context context;
    if (GetParam() == faulty_disk::NONE) {
        fix_file("b~hello.adb", context, disk);
        EXPECT_EQ(binder_text(), one_reference_patched);
        EXPECT_EQ(context.status, 0);
    } else {
        EXPECT_THROW(fix_file("b~hello.adb", context, disk), device_error);
        EXPECT_EQ(binder_text(), one_reference);
        EXPECT_EQ(context.status, 1);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rbj.d", "hello.rc",
                                                 "runs.log"}));
}

INSTANTIATE_TEST_SUITE_P(steps, in_place,
                         ::testing::Values(faulty_disk::NONE, faulty_disk::WRITE_HALF,
                                           faulty_disk::COMMIT));

// Each faulty write gets half its bytes out: the new text's half reaches
// one byte past the old text's half, so the file is left changed.
TEST_F(binder_file, in_place_says_so_when_the_old_bytes_cannot_go_back_either) {
    const std::string old_text = " hello.rc\n" + std::string("0123456789012345678901234567890");
    binder(old_text);
    faulty_disk disk(faulty_disk::WRITE_HALF, true);
    disk.faulty_files = 2;
    run_context context;
    try {
        fix_file("b~hello.adb", context, disk);
        ADD_FAILURE() << "no failure";
    } catch (const device_error& e) {
        EXPECT_EQ(e.message(),
                  "injected write failure; the old text could not be put back: injected write "
                  "failure");
    }
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(binder_text(), old_text.substr(0, 20) + "9" + old_text.substr(21));
}

// Both writes stop halfway, but the first changed no byte that the second
// did not put back: the file is as it was, and the report says only what
// failed.
TEST_F(binder_file, in_place_says_nothing_of_putting_back_when_the_old_text_is_whole) {
    binder(one_reference);
    faulty_disk disk(faulty_disk::WRITE_HALF, true);
    disk.faulty_files = 2;
    run_context context;
    try {
        fix_file("b~hello.adb", context, disk);
        ADD_FAILURE() << "no failure";
    } catch (const device_error& e) {
        EXPECT_EQ(e.message(), "injected write failure");
    }
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(binder_text(), one_reference);
}

// A second program writes the binder file while the resource tool runs
// (the tool double does it, as a real process). However it writes, its
// text stays and the run stops, beside and in place alike.
struct other_writer_case {
    std::string name;
    std::string how;   // DOUBLE_REWRITE (the same file) or DOUBLE_REPLACE (a new one)
    std::string text;  // what the other program writes
    bool in_place;
};

void PrintTo(const other_writer_case& c, std::ostream* os) { *os << c.name; }

class other_writer : public binder_file,
                     public ::testing::WithParamInterface<other_writer_case> {};

TEST_P(other_writer, keeps_its_text_and_stops_the_run) {
    const other_writer_case& c = GetParam();
    binder(one_reference);
    env(c.how + "_rcl", "b~hello.adb=" + c.text);
    faulty_disk disk(faulty_disk::NONE, c.in_place);
    run_context context;
    try {
        fix_file("b~hello.adb", context, disk);
        ADD_FAILURE() << "no failure";
    } catch (const use_error& e) {
        EXPECT_EQ(e.message(), "binder file \"b~hello.adb\" was changed by another program during "
                               "the run; it is left as that program left it");
    }
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(binder_text(), c.text);
    EXPECT_EQ(files(), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rbj.d", "hello.rc",
                                                 "runs.log"}));
}

// The same length as one_reference, so that only the stamp or the file
// itself tells the change.
const std::string same_length = "   pragma Linker_Options (\"other.rc\");\n";

INSTANTIATE_TEST_SUITE_P(
    writes, other_writer,
    ::testing::Values(
        other_writer_case{"longer", "DOUBLE_REWRITE", "-- a newer bind\n" + one_reference, false},
        other_writer_case{"same_length_new_stamp", "DOUBLE_REWRITE", same_length, false},
        other_writer_case{"new_file_same_length_and_stamp", "DOUBLE_REPLACE", same_length, false},
        other_writer_case{"in_place_same_length_new_stamp", "DOUBLE_REWRITE", same_length, true},
        other_writer_case{"in_place_new_file", "DOUBLE_REPLACE", same_length, true}),
    [](const auto& info) { return info.param.name; });

// A unit name so long that the binder file's name is near the limit on
// names: the temporary's longer one passes it, so the file is written over.
TEST_F(binder_file, a_name_near_the_limit_is_written_in_place) {
    const std::string unit(240, 'u');
    const std::string name = "b~" + unit + ".adb";
    test::write_file(dir / name, "   --   " + unit + ".rc\n");
    test::write_file(dir / (unit + ".rc"), "script\n");
    // Fresh, since the tools' command lines would pass 200 characters.
    // Relative names: the full ones may pass the limit themselves.
    test::write_file(dir / (unit + ".rbj"), "object\n");
    test::set_stamp(unit + ".rc", 1700000000);
    test::set_stamp(unit + ".rbj", 1700000010);
    run_context context;
    fix_file(name, context);
    EXPECT_EQ(context.status, 0);
    EXPECT_EQ(test::read_file(dir / name), "   --   " + unit + ".rbj\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"bin", name, "hello.rc", unit + ".rbj",
                                                 unit + ".rc"}));
}

// Leftovers of killed runs under every name an older tool would have tried.
TEST_F(binder_file, leftover_temporaries_do_not_block_the_write_back) {
    binder(one_reference);
    std::vector<std::string> expected{"bin", "b~hello.adb", "hello.rbj", "hello.rbj.d", "hello.rc", "runs.log"};
    for (int i = 0; i < 100; ++i) {
        std::string name = "b~hello.adb.resweld-" + std::to_string(i);
        test::write_file(dir / name, "left over\n");
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(binder_text(), one_reference_patched);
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
        temp.file.reset();
    }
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
