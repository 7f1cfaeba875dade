/*
 * Drives update() against small sandbox projects and checks when a resource step runs again, given
 * the dependency record a compile leaves beside its output. The first half places files with
 * chosen stamps, lets doubles stand in for the tools and compares the command lines they logged
 * with the expected ones. The second half, built where _WIN32 is not defined, compiles with the
 * real windres through adapters, then changes one file at a time and looks at whether the object
 * was rewritten. A run_context stands for one link and holds what is already settled, so a test
 * that wants a fresh decision makes a new one.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dependency_record.h"
#include "platform.h"
#include "update.h"
#include "support/support.h"
#include "support/tool_lines.h"

namespace resweld {
namespace {

using namespace test::tool_lines;

// EMPTY is a record that exists but has no text. That differs from a case whose record name is
// empty, where no record file is made at all.
enum class record_text { LISTS_EXTRA, LISTS_GONE, MALFORMED, EMPTY };

// The script names named.ico, which only the scan finds; extra.bin is
// named by no script, so only a record that lists it makes it count.
struct record_case {
    std::string name;
    resource_kind referenced;
    compiler_kind compiler;
    std::string record;  // empty: none
    // Has no effect when record is empty, though the cases still fill it in.
    record_text text;
    // Subtracted from the output's stamp, so a negative value makes the record newer: -30 with the
    // output at T gives a record at T + 30. An age of 1 is already enough for the record not to
    // count.
    std::int64_t record_age;  // seconds before the stamp of the output it describes
    // Stamped after everything else is in place, so newer_stamp replaces the stamp the file was
    // placed with. It has to name a file that exists by then.
    std::string newer;
    std::int64_t newer_stamp;
    // No value means the output is not created. A case with a record must give the stamp of the
    // output it describes, since the record's own stamp is computed from it.
    std::optional<std::int64_t> res_stamp, rbj_stamp;
    // Compared whole and in order; an empty list says the step was up to date.
    std::vector<std::string> runs;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the object's bytes.
void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }

// Serves both TEST_P and TEST_F, so SetUp must not call GetParam, which has no value in the plain
// test.
class dependency_record_use : public test::sandbox,
                              public ::testing::WithParamInterface<record_case> {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const std::string& tool : tool_programs()) install_double(tool);
        // All three sources start 100 seconds before T, so none is newer than an output until a
        // case restamps it.
        place("hello.rc", "1 ICON \"named.ico\"\n", T - 100);
        place("named.ico", "icon\n", T - 100);
        place("extra.bin", "data\n", T - 100);
    }

    // The target is the bare output name, while the prerequisites are paths below dir.
    std::string record_of(record_text text, const std::string& target) const {
        const std::string script = (dir / "hello.rc").string();
        switch (text) {
            case record_text::LISTS_EXTRA:
                return *format_dependency_rule({target, {script, (dir / "extra.bin").string()}});
            // gone.bin is not created by the fixture, so the rule is well formed but names a
            // prerequisite that has no stamp.
            case record_text::LISTS_GONE:
                return *format_dependency_rule({target, {script, (dir / "gone.bin").string()}});
            case record_text::MALFORMED:
                return script + "\n";
            case record_text::EMPTY:
                return "";
        }
        // Not reached for the four enumerators; it gives the function a value on a path the
        // compiler cannot rule out.
        return "";
    }
};

// The order matters: outputs first, then the record dated from its output, then the restamped
// file, and update() last. For older_than_its_output, hello.rbj is at T, the record at T - 1 and
// extra.bin at T + 20; the record does not count, the scan does not know extra.bin, and nothing
// runs.
TEST_P(dependency_record_use, decides_the_step_from_the_record_when_it_counts) {
    const record_case& c = GetParam();
    if (c.res_stamp) place("hello.res", "res\n", *c.res_stamp);
    if (c.rbj_stamp) place("hello.rbj", "rbj\n", *c.rbj_stamp);
    if (!c.record.empty()) {
        // Drops the trailing ".d", so hello.rbj.d describes hello.rbj. A record name in the cases
        // must have that ending.
        const std::string output = c.record.substr(0, c.record.size() - 2);
        const std::int64_t output_stamp = output == "hello.res" ? *c.res_stamp : *c.rbj_stamp;
        place(c.record, record_of(c.text, output), output_stamp - c.record_age);
    }
    test::set_stamp(dir / c.newer, c.newer_stamp);
    run_context context;
    // For an RC_REF reference the compiler decides which record is consulted: hello.rbj.d for rcl,
    // hello.res.d for rc.
    context.compiler = c.compiler;
    update("hello", c.referenced, context);
    EXPECT_EQ(runs(), c.runs);
}

const auto none = std::nullopt;
constexpr auto EXTRA = record_text::LISTS_EXTRA;

// Two files tell the sources of a decision apart: extra.bin matters only through a record that
// lists it, named.ico only through the scan. two_second_grain puts extra.bin at T + 6 against an
// output at T + 5, a one second difference that must not run anything. The ".res" cases put
// extra.bin at T + 15, between hello.res at T + 10 and hello.rbj at T + 20, so a run shows that
// hello.res was the output compared.
INSTANTIATE_TEST_SUITE_P(
    records, dependency_record_use,
    ::testing::Values(
        // rcl -i hello.rc -o hello.rbj wrote hello.rbj.d.
        record_case{"counts", RC_REF, RCL, "hello.rbj.d", EXTRA, 0, "extra.bin", T + 20, none, T,
                    {rcl_obj}},
        record_case{"newer_than_its_output", RC_REF, RCL, "hello.rbj.d", EXTRA, -30, "extra.bin",
                    T + 20, none, T, {rcl_obj}},
        record_case{"replaces_the_scan", RC_REF, RCL, "hello.rbj.d", EXTRA, 0, "named.ico", T + 20,
                    none, T, {}},
        record_case{"two_second_grain", RC_REF, RCL, "hello.rbj.d", EXTRA, 0, "extra.bin", T + 6,
                    none, T + 5, {}},
        record_case{"listed_file_gone", RC_REF, RCL, "hello.rbj.d", record_text::LISTS_GONE, 0,
                    "hello.rc", T - 100, none, T, {rcl_obj}},
        // Records that do not count: the scan decides.
        record_case{"older_than_its_output", RC_REF, RCL, "hello.rbj.d", EXTRA, 1, "extra.bin",
                    T + 20, none, T, {}},
        record_case{"older_scan_decides", RC_REF, RCL, "hello.rbj.d", EXTRA, 1, "named.ico", T + 20,
                    none, T, {rcl_obj}},
        record_case{"missing", RC_REF, RCL, "", EXTRA, 0, "extra.bin", T + 20, none, T, {}},
        record_case{"missing_scan_decides", RC_REF, RCL, "", EXTRA, 0, "named.ico", T + 20, none, T,
                    {rcl_obj}},
        record_case{"malformed", RC_REF, RCL, "hello.rbj.d", record_text::MALFORMED, 0, "named.ico",
                    T + 20, none, T, {rcl_obj}},
        record_case{"empty", RC_REF, RCL, "hello.rbj.d", record_text::EMPTY, 0, "named.ico", T + 20,
                    none, T, {rcl_obj}},
        // The step from the script to the object by rc and res2coff: rc's record.
        record_case{"rc_chain_reads_the_res_record", RC_REF, RC, "hello.res.d", EXTRA, 0,
                    "extra.bin", T + 20, T, T, {rc, res2coff}},
        record_case{"rc_chain_ignores_the_rbj_record", RC_REF, RC, "hello.rbj.d", EXTRA, 0,
                    "extra.bin", T + 20, T, T, {}},
        // A ".res" reference: the compile to hello.res, by rcl -r or rc.
        record_case{"res_reference_rcl", RES_REF, RCL, "hello.res.d", EXTRA, 0, "extra.bin", T + 15,
                    T + 10, T + 20, {rcl_res, res2coff}},
        record_case{"res_reference_rc", RES_REF, RC, "hello.res.d", EXTRA, 0, "extra.bin", T + 15,
                    T + 10, T + 20, {rc, res2coff}},
        record_case{"res_reference_ignores_the_rbj_record", RES_REF, RC, "hello.rbj.d", EXTRA, 0,
                    "extra.bin", T + 15, T + 10, T + 20, {}}),
    [](const auto& info) { return info.param.name; });

// The output and its record are both at T and the listed files at T - 100, so the first call
// settles the step with nothing run, and that result stays in the context.
TEST_F(dependency_record_use, reads_each_record_once_per_run) {
    place("hello.rbj", "rbj\n", T);
    place("hello.rbj.d", record_of(EXTRA, "hello.rbj"), T);
    run_context context;
    update("hello", RC_REF, context);
    EXPECT_TRUE(runs().empty());
    // The step settled, a second reference in the same link runs nothing,
    // whatever changed since; the next link sees the change by the tool's
    // own record, written in place of the make rule (which listed
    // extra.bin, which the scan would not know).
    place("extra.bin", "other bytes\n", T + 20);
    update("hello", RC_REF, context);
    EXPECT_TRUE(runs().empty());
    // An empty context knows of no settled step, so extra.bin is looked at again and its change
    // causes one rcl run.
    run_context next_run;
    update("hello", RC_REF, next_run);
    EXPECT_EQ(runs(), std::vector<std::string>{rcl_obj});
}

#ifndef _WIN32
// Through the adapters with the real windres: a script of one kind that a
// scan can misread, the files it brings in, and which of them the compile
// reads. After the first build, a change to each file the compile read
// must rebuild, and a change to any other file must not.
struct compile_case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    // In the order the record must list them, since the test compares the lists element by
    // element.
    std::vector<std::string> read;    // the script among them
    // Files that exist and could be mistaken for something the script names. A change to one must
    // leave the object alone.
    std::vector<std::string> unread;
    // Path of the script without its extension; the names of the outputs and of the record are
    // built from it.
    std::string base;
    compiler_kind compiler;
    std::string cpath;  // a directory for CPATH, below the test's; empty: none
};

void PrintTo(const compile_case& c, std::ostream* os) { *os << c.name; }

// A marker, not file content: write() copies the sample icon when it sees it, because windres
// needs a well-formed icon to compile an ICON statement.
const std::string icon = "<icon>";

// ASCII text as UTF-16, little or big endian, with its byte-order mark.
std::string utf16(const std::string& ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        // Correct for ASCII alone, where the other byte of the unit is zero: '1' becomes 31 00
        // little endian and 00 31 big endian. The brace form builds two characters, so the zero
        // byte is kept.
        out += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

class compile_record : public test::sandbox, public ::testing::WithParamInterface<compile_case> {
protected:
    void SetUp() override {
        // Read before sandbox::SetUp replaces PATH, and copied to a string because a later change
        // of the environment may invalidate the pointer from getenv.
        const char* path = std::getenv("PATH");
        const std::string outer = path ? path : "";
        sandbox::SetUp();
        // Skipping inside SetUp also keeps the test body from running, so everything after this
        // may count on windres being there.
        if (!on_path(outer, windres_)) GTEST_SKIP() << windres_ << " is not installed";
        // Restored as the sandbox restores it.
        test::set_env("PATH", bin.string() + ":" + outer);
        env("WINDRES", windres_);
        // One adapter program is copied under each tool name. bin stands first on PATH, so these
        // copies win over other programs of the same name, and the outer directories behind it
        // still lead to windres.
        for (const std::string& tool : tool_programs()) {
            test::fs::copy_file(RESWELD_WINDRES_ADAPTER, bin / tool);
        }
    }

    // Splits at colons and keeps empty entries: "/a::/b" gives "/a", "" and "/b", and the empty
    // one checks the working directory, as POSIX reads it. The loop goes on while at equals the
    // size so that an empty last entry is tried too.
    static bool on_path(const std::string& path, const std::string& program) {
        std::size_t at = 0;
        while (at <= path.size()) {
            std::size_t end = path.find(':', at);
            if (end == std::string::npos) end = path.size();
            if (test::fs::exists(test::fs::path(path.substr(at, end - at)) / program)) return true;
            at = end + 1;
        }
        return false;
    }

    void write(const std::string& file, const std::string& text) {
        test::fs::create_directories((dir / file).parent_path());
        if (text == icon) {
            test::fs::copy_file(test::fs::path(RESWELD_SOURCE_DIR) / "examples/hello/hello.ico",
                                dir / file, test::fs::copy_options::overwrite_existing);
        } else {
            test::write_file(dir / file, text);
        }
    }

    // The file must exist, as the optional is dereferenced at once.
    std::int64_t stamp(const std::string& file) { return *platform::file_stamp((dir / file).string()); }

    const std::string windres_ = "x86_64-w64-mingw32-windres";
};

// Builds once, checks the record, then goes through the probes. A rebuild is seen from the
// object's stamp, which is set to T before each link and differs from T after a new compile.
TEST_P(compile_record, a_change_rebuilds_exactly_when_the_compile_read_the_file) {
    const compile_case& c = GetParam();
    for (const auto& [file, text] : c.files) write(file, text);
    if (!c.cpath.empty()) env("CPATH", (dir / c.cpath).string());
    test::let_the_clock_pass(dir);
    run_context first;
    first.compiler = c.compiler;
    update(c.base, RC_REF, first);
    // The record belongs to the output of the compiler proper: rc makes hello.res, so its record
    // is hello.res.d, while rcl goes straight to hello.rbj.
    const std::string record = c.base + (c.compiler == RC ? ".res.d" : ".rbj.d");
    ASSERT_TRUE(test::fs::exists(dir / record)) << record;

    std::optional<std::vector<dependency_rule>> rules =
        parse_dependency_rules(test::read_file(dir / record));
    // One compile gives one rule; stopping here keeps the access to the front rule valid.
    ASSERT_TRUE(rules && rules->size() == 1) << test::read_file(dir / record);
    std::vector<std::string> want;
    for (const std::string& file : c.read) want.push_back((dir / file).string());
    EXPECT_EQ(rules->front().prerequisites, want);

    // Neither a copy of the script nor the preprocessor's files are left.
    for (const auto& entry : test::fs::recursive_directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
            << entry.path();
    }

    // Each file in turn gets other bytes, which its compile still reads:
    // a line end more, in the script's own encoding, or trailing bytes of
    // an icon. Only a file the compile read rebuilds.
    std::vector<std::string> probes = c.read;
    // Changes stay in place from one probe to the next, so each must have been absorbed by its own
    // link for the next verdict to be about the next file alone.
    probes.insert(probes.end(), c.unread.begin(), c.unread.end());
    const std::string object = c.base + ".rbj";
    for (const std::string& probe : probes) {
        for (const std::string& made : {c.base + ".res", object}) {
            if (test::fs::exists(dir / made)) test::set_stamp(dir / made, T);
        }
        std::string text = test::read_file(dir / probe);
        // rfind from position 0 tests for a prefix without searching further.
        if (text.rfind("\xFF\xFE", 0) == 0) {
            // The length is given because the literal holds a NUL: a UTF-16 line feed is 0A 00
            // here and 00 0A in the big endian branch.
            text += std::string("\n\0", 2);
        } else if (text.rfind("\xFE\xFF", 0) == 0) {
            text += std::string("\0\n", 2);
        } else if (text.rfind(std::string("\0\0\1\0", 4), 0) == 0) {
            // An icon's directory gives the offset and size of its images, so bytes after the last
            // image belong to none of them.
            text += std::string(4, '\0');
        } else {
            text += "\n";
        }
        test::write_file(dir / probe, text);
        // Dated long before the compile, so that its stamp says nothing new:
        // the bytes decide. (A file written in the clock tick a compile
        // starts in may have been written during it, and would be compiled
        // again at the next link.)
        for (const auto& entry : c.files) test::set_stamp(dir / entry.first, T - 100);
        test::let_the_clock_pass(dir);
        // A new context for each probe, since a settled step would not be looked at again.
        run_context next;
        next.compiler = c.compiler;
        update(c.base, RC_REF, next);
        const bool rebuilt = stamp(object) != T;
        const bool read = std::find(c.read.begin(), c.read.end(), probe) != c.read.end();
        EXPECT_EQ(rebuilt, read) << probe;
    }
}

// Several unread files carry the very name a plain scan would take. In expression_ids the words of
// (IDR_BASE + 1), read one by one, give an id "(IDR_BASE", a type "+" and a file "1)", so a file
// of that name exists and must not count. The read lists hold the script first, then included
// files, then resource files as their statements come.
INSTANTIATE_TEST_SUITE_P(
    windres, compile_record,
    ::testing::Values(
        compile_case{"byte_order_mark",
                     {{"hello.rc", "\xef\xbb\xbf#include \"ids.h\"\n1 ICON \"app.ico\"\n"},
                      {"ids.h", "#define IDS 1\n"},
                      {"app.ico", icon}},
                     {"hello.rc", "ids.h", "app.ico"},
                     {},
                     "hello", RCL, ""},
        compile_case{"utf16_little_endian",
                     {{"hello.rc", utf16("#include \"ids.h\"\r\n1 ICON \"app.ico\"\r\n", true)},
                      {"ids.h", "#define IDS 1\n"},
                      {"app.ico", icon}},
                     {"hello.rc", "ids.h", "app.ico"},
                     {},
                     "hello", RCL, ""},
        compile_case{"utf16_big_endian_through_rc",
                     {{"hello.rc", utf16("1 ICON \"app.ico\"\r\n2 RCDATA \"a.bin\"\r\n", false)},
                      {"a.bin", "a"},
                      {"app.ico", icon}},
                     {"hello.rc", "app.ico", "a.bin"},
                     {},
                     "hello", RC, ""},
        compile_case{"statement_macro_call",
                     {{"hello.rc",
                       "#define VERSION_INFO(name, file) 1 VERSIONINFO FILEVERSION 1,0,0,0 "
                       "BEGIN BLOCK \"StringFileInfo\" BEGIN BLOCK \"040904b0\" BEGIN "
                       "VALUE \"ProductName\", name VALUE \"OriginalFilename\", file END END END\n"
                       "VERSION_INFO(\"app\", \"app.exe\")\n1 ICON \"app.ico\"\n"},
                      {"app.exe", "not read\n"},
                      {"app.ico", icon}},
                     {"hello.rc", "app.ico"},
                     {"app.exe"},
                     "hello", RCL, ""},
        compile_case{"expression_ids",
                     {{"hello.rc",
                       "#define IDR_BASE 100\n(IDR_BASE + 1) RCDATA \"a.bin\"\n"
                       "IDR_BASE + 3 RCDATA \"b.bin\"\n"},
                      {"a.bin", "a"},
                      {"b.bin", "b"},
                      {"1)", "not a file name"}},
                     {"hello.rc", "a.bin", "b.bin"},
                     {"1)"},
                     "hello", RCL, ""},
        compile_case{"file_named_by_a_macro",
                     {{"hello.rc", "#define HELP_FILE \"app.chm\"\n1 RCDATA HELP_FILE\n"},
                      {"app.chm", "help"},
                      {"HELP_FILE", "not this one"}},
                     {"hello.rc", "app.chm"},
                     {"HELP_FILE"},
                     "hello", RCL, ""},
        compile_case{"search_path_and_if_branches",
                     {{"hello.rc",
                       "#include \"config.h\"\n#if USE_NEW\n2 RCDATA \"new.bin\"\n#else\n"
                       "2 RCDATA \"old.bin\"\n#endif\n"},
                      {"inc/config.h", "#define USE_NEW 1\n"},
                      {"new.bin", "new"},
                      {"old.bin", "old"}},
                     {"hello.rc", "inc/config.h", "new.bin"},
                     {"old.bin"},
                     "hello", RCL, "inc"},
        compile_case{"look_up_from_the_script_directory",
                     {{"res/hello.rc", "#include \"inc/a.rc\"\n"},
                      {"res/inc/a.rc", "1 RCDATA \"data.bin\"\n"},
                      {"res/data.bin", "data"},
                      {"res/inc/data.bin", "not beside the naming file"}},
                     {"res/hello.rc", "res/inc/a.rc", "res/data.bin"},
                     {"res/inc/data.bin"},
                     "res/hello", RCL, ""},
        compile_case{"look_up_from_the_working_directory_first",
                     {{"res/hello.rc", "#include \"inc/a.rc\"\n"},
                      {"res/inc/a.rc", "1 RCDATA \"data.bin\"\n"},
                      {"res/data.bin", "data"},
                      {"data.bin", "data first"}},
                     {"res/hello.rc", "res/inc/a.rc", "data.bin"},
                     {"res/data.bin"},
                     "res/hello", RCL, ""},
        compile_case{"the_example_through_rc_and_res2coff",
                     {{"hello.rc", "#include <windows.h>\n#include \"version.h\"\n"
                                   "1 ICON \"hello.ico\"\n"
                                   "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"hello.manifest\"\n"
                                   "1 VERSIONINFO FILEVERSION VERSION_NUMBERS\nBEGIN\nEND\n"},
                      {"version.h", "#define VERSION_NUMBERS 1,0,0,0\n"},
                      {"hello.ico", icon},
                      {"hello.manifest", "<assembly/>\n"},
                      {"windows.h", "not the system header"}},
                     {"hello.rc", "version.h", "hello.ico", "hello.manifest"},
                     {"windows.h"},
                     "hello", RC, ""}),
    [](const auto& info) { return info.param.name; });
#endif

}  // namespace
}  // namespace resweld
