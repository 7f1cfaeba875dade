/*
 * Checks how a resource script is searched for the files it brings in, from plain text up to real
 * compiles. Text cases go through the scanner whole and one byte at a time; the walk tests follow
 * the names through a sandbox of real files, from includes into further includes. Where windres
 * and strace are installed, the files windres opened are held against what the walk found, which
 * may be more but not less. The last tests run the walk over files in memory, to count reads and
 * look-ups and to try its bounds. Scans are kept per run_context, so a test that changes files
 * needs a fresh one.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform.h"
#include "scan_record.h"
#include "script_deps.h"
#include "support/support.h"

namespace resweld {
namespace {

struct scan_case {
    std::string name;
    std::string text;
    // In scanner order: names from #include lines first, then those from statements, rcinclude
    // among them, as they stand in the text.
    std::vector<script_reference> names;
};

void PrintTo(const scan_case& c, std::ostream* os) { *os << c.name; }
}  // namespace

// Has to stand in resweld itself, beside script_reference: argument-dependent lookup does not
// search the unnamed namespace inside it, and GoogleTest would fall back to printing raw bytes.
void PrintTo(const script_reference& r, std::ostream* os) {
    *os << (r.included ? "inc(\"" : "res(\"") << r.name << "\")";
}

namespace {

class script_scan : public ::testing::TestWithParam<scan_case> {};

// Fed a byte at a time, as a file read in blocks may cut it anywhere, the
// scanner finds the same.
TEST_P(script_scan, finds_what_the_script_brings_in) {
    EXPECT_EQ(scan_script(GetParam().text), GetParam().names) << GetParam().text;
    script_scanner scanner;
    // The view points at the loop variable, which is gone after each pass, so the scanner has to
    // copy whatever it needs from one feed to the next.
    for (char c : GetParam().text) scanner.feed(std::string_view(&c, 1));
    // finish settles what only the end of the text completes: in "1 ICON a.ico" without a line
    // end, no later byte closes the last word.
    EXPECT_EQ(scanner.finish(), GetParam().names) << "a byte at a time";
}

// Shorthands for expected names: true marks a file that is included as script text, false a
// resource file that a statement names.
script_reference inc(const std::string& name) { return {name, true}; }
script_reference res(const std::string& name) { return {name, false}; }

const std::string bom = "\xEF\xBB\xBF";

// UTF-8 text as UTF-16 with its byte-order mark.
std::string utf16(const std::string& utf8, bool little_endian) {
    // The mark goes first as an ordinary unit; written out below, 0xFEFF becomes FF FE in little
    // endian and FE FF in big endian.
    std::vector<unsigned> units{0xFEFF};
    // The index moves at the end of the decoding, by the length of the character just read. The
    // input must be well-formed UTF-8, since the lead byte alone sets how many bytes are taken.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
        // further bytes. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 joined with 0x29 gives 0xE9.
        unsigned c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        // Such a character does not fit one unit and becomes a surrogate pair. F0 9F 98 80 decodes
        // to 0x1F600; less 0x10000 that is 0xF600, whose upper ten bits give 0xD83D and lower ten
        // 0xDE00.
        if (c >= 0x10000) {
            units.push_back(0xD800 + ((c - 0x10000) >> 10));
            units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units.push_back(c);
        }
    }
    std::string bytes;
    for (unsigned u : units) {
        // Split by shifting and not by copying memory, so the result does not depend on the byte
        // order of the machine.
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += little_endian ? low : high;
        bytes += little_endian ? high : low;
    }
    return bytes;
}

// One name has a character that takes a single UTF-16 unit, the other a character that takes a
// surrogate pair, and the lines end in CR LF, so decoding and line ends are tried together.
const std::string wide_script =
    "#include \"ids.h\"\r\n1 ICON \"caf\xC3\xA9.ico\"\r\n2 RCDATA \"\xF0\x9F\x98\x80.bin\"\r\n";

// Case names become test names, so they keep to letters, digits and underscores and must differ.
// In utf16_odd_byte_and_lone_surrogate, 00 D8 is a high surrogate without its partner and the last
// 41 is half a unit; both must come out as EF BF BD, the replacement character, and substr(2)
// drops the second mark that utf16 puts in front. In both_readings, adjoining strings count both
// as the first alone and as all joined: "c" and "c.bin".
INSTANTIATE_TEST_SUITE_P(
    texts, script_scan,
    ::testing::Values(
        scan_case{"include_quoted", "#include \"ids.h\"\n", {inc("ids.h")}},
        scan_case{"include_angled", "#include <winres.h>\n", {inc("winres.h")}},
        scan_case{"include_spaced_and_tight", "  #  include\"a.h\"\n\t#include<b.h>", {inc("a.h"), inc("b.h")}},
        // The preprocessor reads an include name as it stands.
        scan_case{"include_backslashes_kept", "#include \"inc\\\\ids.h\"\n", {inc("inc\\\\ids.h")}},
        scan_case{"include_in_any_if_branch", "#if 0\n#include \"off.h\"\n#else\n#include \"on.h\"\n#endif\n",
                  {inc("off.h"), inc("on.h")}},
        scan_case{"include_spliced", "#include \\\n\"spliced.h\"\n", {inc("spliced.h")}},
        scan_case{"include_after_a_comment", "/* note */ #include \"x.h\" // why\n", {inc("x.h")}},
        scan_case{"not_an_include", "#define INC \"no.h\"\n#includes \"no.h\"\n#include no.h\n# include \"open.h\n", {}},
        // windres knows no rcinclude: to it the lines are "rcinclude more.rc
        // RCINCLUDE", a statement of a user-defined type naming the file
        // RCINCLUDE.
        scan_case{"rcinclude", "rcinclude more.rc\nRCINCLUDE \"other dir\\\\x.rc\"\n",
                  {inc("more.rc"), res("RCINCLUDE"), inc("other dir\\x.rc")}},
        scan_case{"icon_quoted_with_escapes", "APP_ICON ICON \"res\\\\app.ico\"\n", {res("res\\app.ico")}},
        scan_case{"bitmap_bare", "IDB_LOGO BITMAP res\\logo.bmp\n", {res("res\\logo.bmp")}},
        scan_case{"every_file_type",
                  "1 CURSOR a.cur\n2 FONT \"b.fnt\"\n3 HTML \"c.htm\"\n4 MESSAGETABLE d.bin\n"
                  "5 RCDATA \"e.dat\"\n6 DLGINCLUDE \"f.h\"\n7 ANIICON g.ani\n",
                  {res("a.cur"), res("b.fnt"), res("c.htm"), res("d.bin"), res("e.dat"),
                   res("f.h"), res("g.ani")}},
        scan_case{"numeric_and_user_types",
                  "1 24 \"app.manifest\"\nIDR_DATA MYDATA \"data.bin\"\nX RT_MANIFEST x.manifest\n",
                  {res("app.manifest"), res("data.bin"), res("x.manifest")}},
        // To rc, "begin" opens a body; to windres it is a bare name, the file.
        scan_case{"lower_case_keywords", "1 icon \"a.ico\"\n2 rcdata begin 1 end\n",
                  {res("a.ico"), res("begin")}},
        scan_case{"memory_options_and_language",
                  "1 ICON PRELOAD MOVEABLE PURE DISCARDABLE \"opt.ico\"\n"
                  "2 RCDATA LANGUAGE 9, 1\n\"lang.bin\"\n"
                  "3 RCDATA CHARACTERISTICS 5\nVERSION 2\n\"c.bin\"\n",
                  {res("opt.ico"), res("lang.bin"), res("c.bin")}},
        // Where windres and rc read a statement differently, both readings
        // count.
        scan_case{"both_readings",
                  "1 RCDATA SHARED \"a.bin\"\n2 RCDATA \"c\" \".bin\"\n4 DLGINIT \"f.bin\"\n"
                  "6 RCDATA \"\\x68.bin\"\n7 RCDATA LANGUAGE 9, 1 \"i.bin\"\n"
                  "LANGUAGE LANG_X, SUBLANG_Y 8 RCDATA j.bin\n"
                  // To rc these two go on to the body below.
                  "3 DESIGNINFO \"e.bin\"\n5 dialog \"g.bin\"\n"
                  "9 Dialog 0, 0, 9, 9 BEGIN ICON \"no.ico\", 1, 2, 3, 4, 5 END\n",
                  {res("SHARED"), res("a.bin"), res("c"), res("c.bin"), res("f.bin"),
                   res("\\x68.bin"), res("h.bin"), res("i.bin"), res("j.bin"), res("e.bin"),
                   res("g.bin"), res("0")}},
        scan_case{"statement_over_lines", "IDI_APP\n  ICON\n  \"spread.ico\"\n", {res("spread.ico")}},
        scan_case{"doubled_and_escaped_quotes", "1 ICON \"a\"\"b.ico\"\n2 ICON \"c\\\"d.ico\"\n",
                  {res("a\"b.ico"), res("c\"d.ico")}},
        scan_case{"wide_string", "1 ICON L\"wide.ico\"\n", {res("wide.ico")}},
        scan_case{"empty_names_left_out", "1 ICON \"\"\n#include \"\"\nrcinclude \"\"\n", {}},
        scan_case{"comments_skipped",
                  "// 1 ICON \"line.ico\"\n/* 2 ICON \"block.ico\"\n#include \"c.h\" */\n"
                  "3 ICON /* between */ \"yes.ico\" // after\n",
                  {res("yes.ico")}},
        scan_case{"slashes_in_a_string_are_no_comment", "1 HTML \"a//b.htm\"\n2 HTML \"c/*d.htm\"\n3 ICON e.ico\n",
                  {res("a//b.htm"), res("c/*d.htm"), res("e.ico")}},
        scan_case{"inline_data_is_no_file",
                  "1 RCDATA BEGIN \"not.bin\", 2 END\n2 MYDATA { \"nor.bin\" }\n3 ICON \"after.ico\"\n",
                  {res("after.ico")}},
        scan_case{"bodies_hide_their_content",
                  "IDD_ABOUT DIALOGEX 0, 0, 100, 50\nCAPTION \"About\"\nFONT 8, \"MS Shell Dlg\"\n"
                  "BEGIN\n  ICON \"no.ico\", 1, 2, 3, 4, 5\nEND\n"
                  "IDM MENU BEGIN POPUP \"&File\" BEGIN MENUITEM \"E&xit\", 1 END END\n"
                  "ACC ACCELERATORS { \"a\", 1 }\n"
                  "STRINGTABLE BEGIN 1 \"no.ico\" END\n"
                  "1 VERSIONINFO FILEVERSION 1,0,0,0\nBEGIN BLOCK \"x\" BEGIN VALUE \"F\", \"1\" END END\n"
                  "TB TOOLBAR 16, 15 BEGIN BUTTON 1 END\n"
                  "LANGUAGE 9, 1\n"
                  "2 ICON \"yes.ico\"\n",
                  {res("yes.ico")}},
        scan_case{"includes_first_then_statements", "1 ICON a.ico\n#include \"b.h\"\n",
                  {inc("b.h"), res("a.ico")}},
        scan_case{"unbalanced_end_and_commas", "END , } 1 ICON a.ico", {res("a.ico")}},
        scan_case{"cut_short", "1 ICON", {}},
        scan_case{"stray_end_after_a_type",
                  "A \"APP\"\nEND\nVS_VERSION_INFO VERSIONINFO\nBEGIN VALUE \"x\" END\n1 ICON a.ico\n",
                  {res("a.ico")}},
        scan_case{"open_body", "1 RCDATA BEGIN 2 ICON \"no.ico\"", {}},
        // A byte-order mark is no part of the first word, nor of a header's.
        scan_case{"mark_then_include", bom + "#include \"ids.h\"\n1 ICON \"app.ico\"\n",
                  {inc("ids.h"), res("app.ico")}},
        scan_case{"mark_then_comment_and_pragma",
                  bom + "// c\n#pragma code_page(65001)\n1 ICON a.ico\n", {res("a.ico")}},
        scan_case{"mark_then_statement", bom + "1 ICON a.ico\n2 ICON b.ico\n",
                  {res("a.ico"), res("b.ico")}},
        // Only the whole mark is skipped, and only at the start.
        scan_case{"part_of_a_mark_is_text", "\xEF\xBB#include \"x.h\"\n", {}},
        scan_case{"mark_later_is_text", "1 ICON a.ico\n" + bom + "2 ICON b.ico\n",
                  {res("a.ico"), res("b.ico")}},
        scan_case{"utf16_little_endian", utf16(wide_script, true),
                  {inc("ids.h"), res("caf\xC3\xA9.ico"), res("\xF0\x9F\x98\x80.bin")}},
        scan_case{"utf16_big_endian", utf16(wide_script, false),
                  {inc("ids.h"), res("caf\xC3\xA9.ico"), res("\xF0\x9F\x98\x80.bin")}},
        scan_case{"utf16_odd_byte_and_lone_surrogate",
                  utf16("1 ICON a", true) + std::string("\x00\xD8", 2) +
                      utf16(".ico\n2 ICON b.ico", true).substr(2) + "\x41",
                  {res("a\xEF\xBF\xBD.ico"), res("b.ico\xEF\xBF\xBD")}},
        // A statement that is a macro call stands alone, on lines of its own.
        scan_case{"macro_call_statement",
                  "VERSION_INFO(\"app\", \"app.exe\")\n1 ICON \"app.ico\"\n"
                  "VERSION_INFO (\"b\",\n  \"b.exe\")\n2 ICON b.ico\n"
                  "RESOURCES()\n3 ICON c.ico\n",
                  {res("app.ico"), res("b.ico"), res("c.ico")}},
        scan_case{"called_id", "MAKEINTRESOURCE(1) ICON \"x.ico\"\nID(2, 3) + 1 ICON y.ico\n",
                  {res("x.ico"), res("y.ico")}},
        scan_case{"macro_word_on_its_own_line",
                  "MY_RESOURCES\n1 ICON \"a.ico\"\nOTHER\nIDD DIALOG 0, 0, 9, 9\n"
                  "BEGIN ICON \"no.ico\", 1, 2, 3, 4, 5 END\nMORE\nSTRINGTABLE BEGIN 1 \"no\" END\n"
                  "2 ICON b.ico\nMORE_RESOURCES\n1 24 \"app.manifest\"\n3 RCDATA c.bin\n"
                  "IDR_MANIFEST\n  RT_MANIFEST \"x.manifest\"\n",
                  {res("a.ico"), res("b.ico"), res("app.manifest"), res("c.bin"), res("x.manifest")}},
        // An id written as an expression is one id.
        scan_case{"expression_ids",
                  "(IDR_BASE + 1) RCDATA \"a.bin\"\nIDR_BASE + 3 RCDATA \"b.bin\"\n"
                  "IDR_BASE+4 RCDATA c.bin\nIDR_BASE -5 RCDATA d.bin\nA| B RCDATA e.bin\n"
                  "((A) * (2 + B)) RCDATA f.bin\nX + (Y) ICON g.ico\n",
                  {res("a.bin"), res("b.bin"), res("c.bin"), res("d.bin"), res("e.bin"),
                   res("f.bin"), res("g.ico")}},
        scan_case{"file_names_keep_their_operators", "1 ICON my-icon+1.ico\n2 ICON (x).ico\n",
                  {res("my-icon+1.ico"), res("(x).ico")}},
        // Each name once, the includes first ("rcinclude" is windres's reading
        // of a line that names no file to rc: a user-defined type's file).
        scan_case{"each_name_once",
                  "1 ICON a.ico\n2 ICON \"a.ico\"\nrcinclude h.h\n#include \"h.h\"\n"
                  "#include \"h.h\"\nrcinclude more.rc\n3 RCDATA h.h\n",
                  {inc("h.h"), res("a.ico"), res("rcinclude"), inc("more.rc"), res("h.h")}},
        scan_case{"a_name_too_long_for_any_file",
                  "1 ICON \"" + std::string(100000, 'n') + "\"\n#include \"" +
                      std::string(100000, 'h') + "\"\n2 ICON " + std::string(100000, 'w') +
                      "\n3 ICON ok.ico\n",
                  {res("ok.ico")}}),
    [](const auto& info) { return info.param.name; });

// The real files of a sandbox, as the tool walks them in one run.
class script_walk : public test::sandbox {
protected:
    // Makes the directories on the way. The default text brings in nothing, so a name alone is
    // enough where only the file's presence matters.
    void file(const std::string& name, const std::string& text = "x\n") {
        const test::fs::path path = dir / name;
        test::fs::create_directories(path.parent_path());
        test::write_file(path, text);
    }

    // Sorting drops the order of discovery but keeps duplicates, so a file listed twice still
    // fails the comparison. The context is new for each call, so a second walk in one test sees
    // files added in between.
    std::vector<std::string> walk(const std::string& script) {
        run_context context;
        std::vector<std::string> found = scan_of(script, context).found;
        std::sort(found.begin(), found.end());
        return found;
    }
};

// hello.rc itself is not part of the result, and names that find nothing, missing.ico and
// windows.h here, are left out without an error. inc/ids.h includes more.h, which exists beside it
// and in the working directory: both count, and as the second is read too, it brings in deeper.h.
TEST_F(script_walk, follows_includes_and_counts_every_place_a_name_finds_a_file) {
    file("hello.rc",
         "#include \"ids.h\"\n#include \"inc/ids.h\"\n1 ICON \"hello.ico\"\n"
         "1 24 \"hello.manifest\"\n2 ICON \"missing.ico\"\n#include <windows.h>\n");
    file("ids.h", "#include \"nested.h\"\n");
    file("nested.h", "#define X 1\n");
    file("inc/ids.h", "#include \"more.h\"\n#include \"top.h\"\n");
    file("inc/more.h");
    file("more.h", "#include \"deeper.h\"\n");  // found as well, and read
    file("deeper.h");
    file("top.h");  // only in the working directory
    file("hello.ico");
    file("hello.manifest");
    EXPECT_EQ(walk("hello.rc"),
              (std::vector<std::string>{"deeper.h", "hello.ico", "hello.manifest", "ids.h",
                                        "inc/ids.h", "inc/more.h", "more.h", "nested.h", "top.h"}));
}

// The script is reached again from its own rcinclude and from b.h, and b.h includes itself. None
// of that adds an entry for hello.rc, and i.ico, named from two files, appears once.
TEST_F(script_walk, ends_on_cycles_and_lists_each_file_once) {
    file("hello.rc", "#include \"a.h\"\n#include \"a.h\"\nrcinclude hello.rc\n");
    file("a.h", "#include \"b.h\"\n1 ICON \"i.ico\"\n");
    file("b.h", "#include \"a.h\"\n#include \"hello.rc\"\n#include \"b.h\"\n2 ICON i.ico\n");
    file("i.ico");
    EXPECT_EQ(walk("hello.rc"), (std::vector<std::string>{"a.h", "b.h", "i.ico"}));
}

// The icon's text looks like an include line, so not_followed.h would turn up in the result if
// resource files were scanned as well.
TEST_F(script_walk, an_icon_is_listed_but_never_read_as_a_script) {
    file("hello.rc", "1 ICON \"hello.ico\"\n");
    file("hello.ico", "#include \"not_followed.h\"\n");
    file("not_followed.h");
    EXPECT_EQ(walk("hello.rc"), std::vector<std::string>{"hello.ico"});
}

// ids.h and hello.ico are named without "res/" and are found because the script's own directory is
// searched. The names reported carry that directory, so they lead to the files from the working
// directory.
TEST_F(script_walk, names_of_a_script_in_a_directory_are_looked_up_beside_it) {
    file("res/hello.rc", "#include \"ids.h\"\n1 ICON \"hello.ico\"\n1 24 \"app.manifest\"\n");
    file("res/ids.h", "#include \"sub/more.h\"\n");
    file("res/sub/more.h");
    file("res/hello.ico");
    file("app.manifest");  // not beside the script: found in the working directory
    EXPECT_EQ(walk("res/hello.rc"),
              (std::vector<std::string>{"app.manifest", "res/hello.ico", "res/ids.h",
                                        "res/sub/more.h"}));
}

#ifdef _WIN32
// In the script the include name has one backslash and is taken as it stands, while the ICON
// string has two, an escape for one. Both must lead to the same form of path in the result.
TEST_F(script_walk, backslashes_separate_directories_on_windows) {
    file("res/hello.rc", "#include \"sub\\ids.h\"\n1 ICON \"icons\\\\hello.ico\"\n");
    file("res/sub/ids.h", "#include \"more.h\"\n");
    file("res/sub/more.h");
    file("res/icons/hello.ico");
    EXPECT_EQ(walk("res\\hello.rc"),
              (std::vector<std::string>{"res\\icons\\hello.ico", "res\\sub\\ids.h",
                                        "res\\sub\\more.h"}));
}
#endif

TEST_F(script_walk, a_script_that_cannot_be_read_brings_in_nothing) {
    file("x.ico");
    // hello.rc was not created here; x.ico shows that a file lying in the directory is not picked
    // up by itself.
    EXPECT_EQ(walk("hello.rc"), std::vector<std::string>{});
    // A directory in place of a script reads as nothing either.
    test::fs::create_directories(dir / "dir.rc");
    EXPECT_EQ(walk("dir.rc"), std::vector<std::string>{});
}

// The system would take "a<NUL>b.ico" as "a" and stamp some other file.
TEST_F(script_walk, a_name_with_a_nul_byte_finds_no_file) {
    // The length 33 counts both NUL bytes and the last line feed; without it the string would end
    // at the first NUL, after 9 bytes. The file "a" placed next is the one that a look-up cut off
    // at the NUL would find.
    file("hello.rc", std::string("1 ICON \"a\0b.ico\"\n#include \"a\0.h\"\n", 33));
    file("a");
    EXPECT_EQ(walk("hello.rc"), std::vector<std::string>{});
}

TEST_F(script_walk, a_script_is_scanned_once_per_run) {
    file("hello.rc", "1 ICON \"a.ico\"\n");
    file("a.ico");
    file("b.ico");
    run_context context;
    EXPECT_EQ(scan_of("hello.rc", context).found, std::vector<std::string>{"a.ico"});
    file("hello.rc", "1 ICON \"b.ico\"\n");
    // The script on disk now names b.ico, but the same context must still answer with its first
    // result; only the fresh context further down sees the new text.
    EXPECT_EQ(scan_of("hello.rc", context).found, std::vector<std::string>{"a.ico"});
    run_context next_run;
    EXPECT_EQ(scan_of("hello.rc", next_run).found, std::vector<std::string>{"b.ico"});
}

// windres looks a resource file up as named from the working directory
// first, then in the script's directory; the preprocessor looks beside the
// including file first. Every one of those that exists counts.
TEST_F(script_walk, a_name_counts_in_every_place_that_has_it) {
    // a.rc lies in res/inc, while its data.bin and ids.h exist at first only in res, the directory
    // of the outer script.
    file("res/hello.rc", "#include \"inc/a.rc\"\n");
    file("res/inc/a.rc", "1 RCDATA \"data.bin\"\n#include \"ids.h\"\n");
    file("res/data.bin");
    file("res/ids.h");
    EXPECT_EQ(walk("res/hello.rc"),
              (std::vector<std::string>{"res/data.bin", "res/ids.h", "res/inc/a.rc"}));
    // The same two names now exist in further places, and the second walk must list the new files
    // beside the old ones, not instead of them.
    file("data.bin");
    file("res/inc/data.bin");
    file("res/inc/ids.h");
    EXPECT_EQ(walk("res/hello.rc"),
              (std::vector<std::string>{"data.bin", "res/data.bin", "res/ids.h", "res/inc/a.rc",
                                        "res/inc/data.bin", "res/inc/ids.h"}));
}

TEST_F(script_walk, a_file_has_one_identity_under_every_name) {
    file("a.h");
    file("d/b.h");
    const std::optional<platform::file_identity> a = platform::identify_file("a.h");
    // The spellings below are compared with this value, so it has to be present: two empty
    // optionals would be equal as well.
    ASSERT_TRUE(a);
    for (const char* same : {"./a.h", "d/../a.h", ".//a.h"}) {
        EXPECT_EQ(platform::identify_file(same), a) << same;
    }
    const std::optional<platform::file_identity> b = platform::identify_file("d/b.h");
    ASSERT_TRUE(b);
    EXPECT_FALSE(*b == *a);
    // No file, and no regular file, have none.
    EXPECT_FALSE(platform::identify_file("gone.h"));
    EXPECT_FALSE(platform::identify_file("d"));
    EXPECT_FALSE(platform::identify_file("a.h/x"));
    // A version holds the same identity, and a directory has one too.
    const std::optional<platform::file_version> version = platform::version_of("d/../a.h");
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->regular);
    EXPECT_EQ(version->identity, *a);
    const std::optional<platform::file_version> directory = platform::version_of("d");
    ASSERT_TRUE(directory);
    EXPECT_FALSE(directory->regular);
    EXPECT_FALSE(directory->identity == *a);
    EXPECT_FALSE(platform::version_of("gone.h"));
}

TEST_F(script_walk, a_file_is_visited_once_whatever_its_spelling) {
    // One file is named by several paths, and the result keeps the spelling met first, i.ico and
    // not ./i.ico. a.h names itself and the script again in other spellings, which must not add
    // entries.
    file("hello.rc", "#include \"a.h\"\n1 ICON i.ico\n2 ICON ./i.ico\n3 ICON d/../i.ico\n");
    file("a.h", "#include \"./a.h\"\n#include \"d/../a.h\"\n#include \".//a.h\"\n"
                "#include \"hello.rc\"\n#include \"./hello.rc\"\n4 ICON j.ico\n");
    // Makes the directory d, without which d/../a.h finds no file on systems that resolve a path
    // step by step.
    file("d/x");
    file("i.ico");
    file("j.ico");
    EXPECT_EQ(walk("hello.rc"), (std::vector<std::string>{"a.h", "i.ico", "j.ico"}));
}

// After a few names in a directory the scan lists it and asks the system
// only about names the listing may hold: whatever a name's shape, the scan
// finds what the system finds (on Windows, and under wine, in any case).
TEST_F(script_walk, a_listed_directory_loses_no_name_the_system_finds) {
    // Names that are awkward to compare with a listing: capitals, a trailing dot or tilde, a
    // space, a letter outside ASCII. Systems differ in how they store or match some of these, so
    // the expected result is computed below and not written down.
    for (const char* f : {"a.ico", "Upper.ico", "backup.ico~", "x.ico.", "sub/b.ico", "sub/c d.ico",
                          "uni/caf\xC3\xA9.ico", "uni/d.ico"}) {
        file(f);
    }
    // A directory named like an icon: a listing shows it, but it is no regular file and must not
    // be found.
    test::fs::create_directories(dir / "dir.ico");
#ifndef _WIN32
    file("elsewhere/target.bin");
    // One link leads to a file and the other to nothing. A listing holds both names, so the
    // listing alone cannot decide whether they count.
    test::fs::create_symlink("elsewhere/target.bin", dir / "link.ico");
    test::fs::create_symlink("gone.bin", dir / "dangling.ico");
#endif
    const std::vector<std::string> names = {
        "a.ico", "A.ICO", "a.ico.", "a.ico ", " a.ico", "upper.ico", "UPPER.ICO", "Upper.ico",
        "backup.ico~", "BACKUP.ICO~", "x.ico", "x.ico.", "dir.ico", "link.ico", "dangling.ico",
        "sub/b.ico", "sub/B.ICO", "sub//b.ico", "sub/c d.ico", "sub/C D.ICO", "sub/../a.ico",
        "./a.ico", "uni/d.ico", "uni/D.ICO", "uni/caf\xC3\xA9.ico", "none/a.ico", "a.ico/x"};
    std::string text;
    // A hundred names that do not exist in each place come before the real ones, so that the scan
    // has gone over to its listings by the time the real names are met. The directory none/ does
    // not exist at all.
    for (const char* place : {"", "sub/", "uni/", "none/"}) {
        for (int k = 0; k < 100; ++k) {
            text += std::to_string(k + 1) + " RCDATA \"" + place + "miss" + std::to_string(k) +
                    ".bin\"\n";
        }
    }
    // The system decides: the first name of each file it finds.
    std::vector<std::string> expected;
    // Files are told apart by identity and not by name, so where the system ignores case, A.ICO
    // adds nothing after a.ico.
    std::vector<platform::file_identity> seen;
    for (const std::string& name : names) {
        text += "1 ICON \"" + name + "\"\n";
        // Resolved from the working directory, where the script will stand as well, so this answer
        // and the scan's are about the same files.
        const std::optional<platform::file_identity> id = platform::identify_file(name);
        if (id && std::find(seen.begin(), seen.end(), *id) == seen.end()) {
            seen.push_back(*id);
            expected.push_back(name);
        }
    }
    file("hello.rc", text);
    // walk returns its names sorted, so the expected ones are brought into the same order.
    std::sort(expected.begin(), expected.end());
    // Guards against an expected list so short that the comparison would prove little; the exact
    // number depends on the file system.
    EXPECT_GE(expected.size(), 6u);
    EXPECT_EQ(walk("hello.rc"), expected);
}

#ifndef _WIN32
TEST_F(script_walk, a_link_and_its_target_are_one_file) {
    file("hello.rc", "#include \"a.h\"\n#include \"link.h\"\n");
    file("a.h", "1 ICON i.ico\n");
    file("i.ico");
    test::fs::create_symlink("a.h", dir / "link.h");
    // a.h stands for both because it is named first; the link adds no second entry.
    EXPECT_EQ(walk("hello.rc"), (std::vector<std::string>{"a.h", "i.ico"}));
}
#endif

TEST_F(script_walk, marks_and_utf16_in_every_file_read) {
    // The chain changes its encoding from file to file, and each has to be decoded to reach the
    // next: hello.rc is UTF-16 little endian, ids.h is UTF-8 with a mark, more.h is UTF-16 big
    // endian, big.rc has a mark again. The names found come back as UTF-8.
    file("hello.rc", utf16("#include \"ids.h\"\r\n1 ICON \"caf\xC3\xA9.ico\"\r\n", true));
    file("ids.h", bom + "#include \"more.h\"\n");
    file("more.h", utf16("rcinclude big.rc\n", false));
    file("big.rc", bom + "2 ICON b.ico\n");
    file("caf\xC3\xA9.ico");
    file("b.ico");
    EXPECT_EQ(walk("hello.rc"), (std::vector<std::string>{"b.ico", "big.rc", "caf\xC3\xA9.ico",
                                                          "ids.h", "more.h"}));
}

// A file is read in blocks: names across a block's end, and after many.
TEST_F(script_walk, a_large_script_is_read_whole) {
    // The comment in front is exactly "at" bytes long: two characters, at - 4 stars, two
    // characters. With 65527 the eight characters of 1 ICON " bring the first letter of the name
    // to offset 65535, so the name runs across offset 65536. The second value puts it beyond three
    // times that size.
    for (std::size_t at : {std::size_t{65536 - 9}, std::size_t{3 * 65536 + 1}}) {
        std::string text = "/*" + std::string(at - 4, '*') + "*/1 ICON \"straddle.ico\"\n";
        // The body of 200000 digits has to be passed over whole for last.ico to be found behind
        // it.
        file("hello.rc", text + "1 RCDATA BEGIN " + std::string(200000, '1') + " END\n2 ICON last.ico\n");
        file("straddle.ico");
        file("last.ico");
        EXPECT_EQ(walk("hello.rc"), (std::vector<std::string>{"last.ico", "straddle.ico"})) << at;
    }
}

#ifndef _WIN32
// What windres itself opens is the truth: every file of the sandbox that a
// real compile reads (strace shows it) must be among what the scan finds.
struct windres_case {
    std::string name;
    // Path of the script handed to windres, relative to the sandbox; it has to be one of the names
    // in files.
    std::string script;
    std::map<std::string, std::string> files;
};

void PrintTo(const windres_case& c, std::ostream* os) { *os << c.name; }

// getline splits at the colons, and empty entries are passed over. The X_OK test leaves out files
// that are there but cannot be run.
std::optional<test::fs::path> on_path(const std::string& program, const std::string& path) {
    std::stringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');) {
        const test::fs::path candidate = test::fs::path(d) / program;
        if (!d.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

class windres_reads : public script_walk, public ::testing::WithParamInterface<windres_case> {
protected:
    // Taken before the sandbox puts only its doubles on PATH.
    const std::string path_ = std::getenv("PATH") ? std::getenv("PATH") : "";

    // Resolves links and dots, so that two spellings of one file compare equal in the set. The
    // weak form also accepts a name that does not exist.
    std::set<test::fs::path> canonical(const std::vector<std::string>& names) {
        std::set<test::fs::path> out;
        for (const std::string& n : names) out.insert(test::fs::weakly_canonical(dir / n));
        return out;
    }
};

TEST_P(windres_reads, every_file_windres_reads_is_found) {
    const std::optional<test::fs::path> strace = on_path("strace", path_);
    const std::optional<test::fs::path> windres = on_path("x86_64-w64-mingw32-windres", path_);
    if (!strace || !windres) GTEST_SKIP() << "needs strace and x86_64-w64-mingw32-windres";
    // windres starts a preprocessor as a program of its own, which it has to find on the real
    // PATH.
    test::set_env("PATH", path_);  // the sandbox puts back its own at the end
    for (const auto& [name, text] : GetParam().files) file(name, text);
    // One trace a process (-ff): with -f, a call that another process's
    // line interrupts is split in two, its result apart from its name.
    const test::process_result compile = test::run_process(
        *strace, {"-ff", "-qq", "-e", "trace=openat", "-o", "trace", windres->string(), "-i",
                  GetParam().script, "-o", "out.res"},
        dir);
    // A failed compile may stop before it has opened everything, and its trace would then prove
    // little.
    ASSERT_EQ(compile.status, 0) << compile.err;

    std::string traces;
    for (const auto& entry : test::fs::directory_iterator(dir)) {
        // strace adds the process id to the name given with -o, as in trace.1234. The order in
        // which the traces are joined does not matter, since lines are judged one by one.
        if (entry.path().filename().string().rfind("trace.", 0) == 0) {
            traces += test::read_file(entry.path());
        }
    }
    std::vector<std::string> opened;
    std::istringstream trace(traces);
    // AT_FDCWD stands in front of relative and absolute names alike, so this one prefix covers
    // both.
    const std::string call = "openat(AT_FDCWD, \"";
    for (std::string line; std::getline(trace, line);) {
        const std::size_t at = line.find(call);
        if (at == std::string::npos) continue;
        const std::size_t start = at + call.size();
        const std::size_t end = line.find('"', start);
        // strace pads the result column: ")  = -1 ENOENT" as well.
        if (end == std::string::npos || line.find("= -1 ", end) != std::string::npos) continue;
        const std::string name = line.substr(start, end - start);
        // An absolute name replaces dir when joined to it, so both kinds end up as full paths. The
        // sandbox path is made canonical as well before the two are compared; otherwise a link in
        // it would make its files look foreign.
        const test::fs::path full = test::fs::weakly_canonical(dir / name);
        const std::string rel = full.lexically_relative(test::fs::canonical(dir)).string();
        // A path that starts with ".." lies outside the sandbox, as system libraries do. out.res
        // and the traces are written by the command itself and are no input of the script.
        if (rel.empty() || rel.rfind("..", 0) == 0 || rel == "out.res" ||
            rel.rfind("trace.", 0) == 0) {
            continue;
        }
        // The walk does not list the script it starts from, so it must not be asked for here.
        if (full == test::fs::weakly_canonical(dir / GetParam().script)) continue;
        opened.push_back(rel);
    }
    // With an empty list the loop at the end would pass without checking anything.
    ASSERT_FALSE(opened.empty()) << "windres read nothing of the sandbox";
    const std::set<test::fs::path> found = canonical(walk(GetParam().script));
    // Checked in one direction: the walk may find files that windres did not open, such as
    // res/inc/data.bin in script_directory_next, which lies beside the file that names it.
    for (const test::fs::path& f : canonical(opened)) EXPECT_EQ(found.count(f), 1u) << f;
}

// Resource files are used through RCDATA, type 24 and a user type, whose bytes windres takes as
// they are, so short dummy texts will do and no real icon is needed.
INSTANTIATE_TEST_SUITE_P(
    layouts, windres_reads,
    ::testing::Values(
        windres_case{"working_directory_first",
                     "res/hello.rc",
                     {{"res/hello.rc", "#include \"inc/a.rc\"\n"},
                      {"res/inc/a.rc", "1 RCDATA \"data.bin\"\n2 RCDATA \"only_here.bin\"\n"},
                      {"data.bin", "cwd\n"},
                      {"res/data.bin", "res\n"},
                      {"res/only_here.bin", "res\n"}}},
        windres_case{"script_directory_next",
                     "res/hello.rc",
                     {{"res/hello.rc", "#include \"inc/a.rc\"\n"},
                      {"res/inc/a.rc", "1 RCDATA \"data.bin\"\n"},
                      {"res/data.bin", "res\n"},
                      {"res/inc/data.bin", "not read\n"}}},
        windres_case{"byte_order_marks",
                     "hello.rc",
                     {{"hello.rc", "\xEF\xBB\xBF#include \"ids.h\"\n1 RCDATA \"app.bin\"\n"
                                   "1 24 \"app.manifest\"\n"},
                      {"ids.h", "\xEF\xBB\xBF#include \"more.h\"\n"},
                      {"more.h", "#define X 1\n"},
                      {"app.bin", "a\n"},
                      {"app.manifest", "<assembly/>\n"}}},
        windres_case{"macro_calls_and_expression_ids",
                     "hello.rc",
                     {{"hello.rc",
                       "#include \"ids.h\"\n"
                       "(IDR_BASE + 1) RCDATA \"a.bin\"\nIDR_BASE + 3 RCDATA \"b.bin\"\n"
                       "VERSION_INFO(\"app\", \"app.exe\")\n1 RCDATA \"c.bin\"\n"
                       "IDR_BASE|8 RCDATA d.bin\n"},
                      {"ids.h",
                       "#define IDR_BASE 100\n"
                       "#define VERSION_INFO(n, f) 1 VERSIONINFO BEGIN BLOCK \"StringFileInfo\" "
                       "BEGIN BLOCK \"040904b0\" BEGIN VALUE \"InternalName\", n "
                       "VALUE \"OriginalFilename\", f END END END\n"},
                      {"a.bin", "a\n"},
                      {"b.bin", "b\n"},
                      {"c.bin", "c\n"},
                      {"d.bin", "d\n"}}},
        windres_case{"user_types_options_and_bare_names",
                     "hello.rc",
                     {{"hello.rc", "1 MYDATA my-data.bin\nX RCDATA DISCARDABLE \"x.bin\"\n"
                                   "2 RCDATA\nLANGUAGE 9, 1\n\"lang.bin\"\n"},
                      {"my-data.bin", "m\n"},
                      {"x.bin", "x\n"},
                      {"lang.bin", "l\n"}}}),
    [](const auto& info) { return info.param.name; });
#endif

// The walk over files in memory, counting what it reads.
class memory_files : public script_files {
public:
    std::map<std::string, std::string> texts;
    // Counts attempts, including one for a name that is not in texts.
    std::size_t reads = 0;

    bool exists(const std::string& name) override { return texts.count(name) != 0; }
    std::optional<std::string> read(const std::string& name) override {
        ++reads;
        auto found = texts.find(name);
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
};

// The walk tells when it may have missed a file a compile reads, so that
// the tool's record of it is not taken as exact; a name found nowhere as
// written goes to the Windows look-up first.
TEST(script_walk_misses, tells_each_way_a_file_may_be_missed) {
    // Records the two calls the walk makes: missed_some for a possible gap, and windows_spelling
    // for a name not found as written. The latter knows a single answer, Data.bin to data.bin, and
    // gives no value for other names.
    struct noting : memory_files {
        std::vector<std::string> missed;
        std::vector<std::string> asked;
        void missed_some(const std::string& why) override { missed.push_back(why); }
        std::optional<std::string> windows_spelling(const std::string& name, bool, const std::string&,
                                                    const std::string&) override {
            asked.push_back(name);
            if (name == "Data.bin") return std::string("data.bin");
            return std::nullopt;
        }
    };
    const struct {
        const char* name;
        const char* script;
        // How often missed_some must have been called. The first two scripts show that a plain
        // #define and a name found through its other spelling cause no report.
        std::size_t misses;
    } cases[] = {
        {"every_file_found", "#include \"a.h\"\n1 RCDATA \"data.bin\"\n#define ID 1\n", 0},
        {"windows_spelling_found", "1 RCDATA \"Data.bin\"\n", 0},
        // The macro's name, where it stands, finds no file.
        {"named_through_a_macro", "#define APP \"data.bin\"\n1 RCDATA APP\n", 1},
        {"system_header", "#include <windows.h>\n", 1},
        {"include_of_a_macro", "#include HEADER\n", 1},
        {"statement_made_by_a_macro", "#define ICONS 1 ICON \"a.ico\"\nICONS\n", 1},
        {"pasted_name", "#define NAME(x) x ## .ico\n", 1},
    };
    for (const auto& c : cases) {
        // A new object for each case, since missed grows from call to call and would carry over.
        noting files;
        files.texts = {{"s.rc", c.script}, {"a.h", ""}, {"data.bin", ""}};
        script_dependencies("s.rc", files);
        EXPECT_EQ(files.missed.size(), c.misses) << c.name;
    }
    noting files;
    files.texts = {{"s.rc", "1 RCDATA \"Data.bin\"\n"}, {"data.bin", ""}};
    // The result holds the spelling that exists, not the one in the script. The list of names
    // asked shows that the hook is called just for the name that failed as written.
    EXPECT_EQ(script_dependencies("s.rc", files), std::vector<std::string>{"data.bin"});
    EXPECT_EQ(files.asked, std::vector<std::string>{"Data.bin"});
}

TEST(script_walk_bounds, an_include_chain_is_followed_to_the_depth_bound) {
    memory_files files;
    files.texts["s.rc"] = "#include \"h0.h\"\n";
    // Ten files more than the bound, so that the walk ends because of the bound and not because
    // the chain runs out.
    const std::size_t chain = include_depth_limit + 10;
    for (std::size_t k = 0; k < chain; ++k) {
        files.texts["h" + std::to_string(k) + ".h"] =
            "#include \"h" + std::to_string(k + 1) + ".h\"\n";
    }
    const std::vector<std::string> found = script_dependencies("s.rc", files);
    // The script is read at depth 0 and h0.h at depth 1, so h198.h is the
    // last one read; h199.h, which it names, is listed but not read.
    EXPECT_EQ(found.size(), include_depth_limit);
    // Names are listed as they are met, so the deepest file stands last.
    EXPECT_EQ(found.back(), "h" + std::to_string(include_depth_limit - 1) + ".h");
    // The script takes one of the reads, which leaves one less than the bound for headers: with
    // 200, s.rc and the 199 files from h0.h to h198.h.
    EXPECT_EQ(files.reads, include_depth_limit);
}

TEST(script_walk_bounds, each_name_is_looked_up_once) {
    struct counting_files : memory_files {
        std::map<std::string, int> lookups;
        // Counts the question and passes it on to the inherited answer, so the walk behaves as it
        // would without the count.
        std::optional<std::string> identify(const std::string& name) override {
            ++lookups[name];
            return memory_files::identify(name);
        }
    } files;
    std::string many;
    // Three files repeat the same three names 500 times each, so a walk that did not remember its
    // look-ups would show counts in the hundreds.
    for (int k = 0; k < 500; ++k) many += "1 ICON \"i.ico\"\n#include \"h.h\"\n2 ICON gone.ico\n";
    files.texts["res/s.rc"] = many + "#include \"h2.h\"\n";
    files.texts["res/h.h"] = many;
    files.texts["res/h2.h"] = many;
    files.texts["res/i.ico"] = "";
    // In the order the names stand in the text.
    EXPECT_EQ(script_dependencies("res/s.rc", files),
              (std::vector<std::string>{"res/i.ico", "res/h.h", "res/h2.h"}));
    // Holds for names that were found and for those that were not. As the script lies in res/, one
    // written name can lead to several look-ups, each counted under its own path.
    for (const auto& [name, count] : files.lookups) EXPECT_EQ(count, 1) << name;
    // Shows that the working directory was asked as well; the loop above would pass even if that
    // look-up had been left out.
    EXPECT_EQ(files.lookups.count("gone.ico"), 1u);
    // One read each for s.rc, h.h and h2.h, although the headers are included hundreds of times.
    EXPECT_EQ(files.reads, 3u);
}

// A script of ever new names: past a bound the look-ups are no longer
// kept, so a name is looked up again, and still listed once.
TEST(script_walk_bounds, past_the_bound_a_name_is_looked_up_again_and_listed_once) {
    struct counting_files : memory_files {
        std::map<std::string, int> lookups;
        std::optional<std::string> identify(const std::string& name) override {
            ++lookups[name];
            return memory_files::identify(name);
        }
    } files;
    // early.ico is looked up while results are still kept, so its third mention at the very end of
    // the script needs no new look-up.
    std::string text = "1 ICON early.ico\n1 ICON early.ico\n";
    // Far more distinct names than the walk keeps, and none of them exists.
    for (int k = 0; k < 300000; ++k) text += "1 RCDATA d" + std::to_string(k) + ".bin\n";
    text += "1 ICON late.ico\n1 ICON late.ico\n1 ICON early.ico\n";
    files.texts["s.rc"] = text;
    files.texts["early.ico"] = "";
    files.texts["late.ico"] = "";
    EXPECT_EQ(script_dependencies("s.rc", files),
              (std::vector<std::string>{"early.ico", "late.ico"}));
    EXPECT_EQ(files.lookups["early.ico"], 1);
    // Both mentions ask again because nothing new is kept by then, yet the result has late.ico
    // once: listing a file once does not depend on the kept look-ups.
    EXPECT_EQ(files.lookups["late.ico"], 2);
    EXPECT_EQ(files.lookups["d0.bin"], 1);
}

TEST(script_walk_bounds, ever_new_spellings_of_a_self_include_stop_at_the_file_bound) {
    // Every "./"-longer spelling exists (as the file system would have it),
    // and each names two more.
    struct all_files : memory_files {
        // No name fails to be found, so nothing but a bound can end the walk.
        bool exists(const std::string&) override { return true; }
        std::optional<std::string> read(const std::string&) override {
            ++reads;
            // a.h leads to two longer spellings, each of those to two more, and so on. The names
            // double with each level, so a bound on depth alone would not end the walk in any
            // useful time.
            return std::string("#include \"./a.h\"\n#include \".//a.h\"\n");
        }
    } endless;
    script_dependencies("a.h", endless);
    // Equality also shows that the walk goes right up to the bound and does not give up earlier.
    EXPECT_EQ(endless.reads, included_files_limit);
}

}  // namespace
}  // namespace resweld
