#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script_deps.h"
#include "support/support.h"

namespace resweld {
namespace {

struct scan_case {
    std::string name;
    std::string text;
    std::vector<script_reference> names;
};

void PrintTo(const scan_case& c, std::ostream* os) { *os << c.name; }

class script_scan : public ::testing::TestWithParam<scan_case> {};

TEST_P(script_scan, finds_what_the_script_brings_in) {
    EXPECT_EQ(scan_script(GetParam().text), GetParam().names) << GetParam().text;
}

script_reference inc(const std::string& name) { return {name, true}; }
script_reference res(const std::string& name) { return {name, false}; }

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
        scan_case{"rcinclude", "rcinclude more.rc\nRCINCLUDE \"other dir\\\\x.rc\"\n",
                  {inc("more.rc"), inc("other dir\\x.rc")}},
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
        scan_case{"lower_case_keywords", "1 icon \"a.ico\"\n2 rcdata begin 1 end\n", {res("a.ico")}},
        scan_case{"memory_options_and_language",
                  "1 ICON PRELOAD MOVEABLE PURE DISCARDABLE \"opt.ico\"\n"
                  "2 RCDATA LANGUAGE 9, 1\n\"lang.bin\"\n",
                  {res("opt.ico"), res("lang.bin")}},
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
        scan_case{"open_body", "1 RCDATA BEGIN 2 ICON \"no.ico\"", {}}),
    [](const auto& info) { return info.param.name; });

// The real files of a sandbox, as the tool walks them in one run.
class script_walk : public test::sandbox {
protected:
    void file(const std::string& name, const std::string& text = "x\n") {
        const test::fs::path path = dir / name;
        test::fs::create_directories(path.parent_path());
        test::write_file(path, text);
    }

    std::vector<std::string> walk(const std::string& script) {
        run_context context;
        std::vector<std::string> found = script_dependencies(script, context);
        std::sort(found.begin(), found.end());
        return found;
    }
};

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

TEST_F(script_walk, ends_on_cycles_and_lists_each_file_once) {
    file("hello.rc", "#include \"a.h\"\n#include \"a.h\"\nrcinclude hello.rc\n");
    file("a.h", "#include \"b.h\"\n1 ICON \"i.ico\"\n");
    file("b.h", "#include \"a.h\"\n#include \"hello.rc\"\n#include \"b.h\"\n2 ICON i.ico\n");
    file("i.ico");
    EXPECT_EQ(walk("hello.rc"), (std::vector<std::string>{"a.h", "b.h", "i.ico"}));
}

TEST_F(script_walk, an_icon_is_listed_but_never_read_as_a_script) {
    file("hello.rc", "1 ICON \"hello.ico\"\n");
    file("hello.ico", "#include \"not_followed.h\"\n");
    file("not_followed.h");
    EXPECT_EQ(walk("hello.rc"), std::vector<std::string>{"hello.ico"});
}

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
    EXPECT_EQ(walk("hello.rc"), std::vector<std::string>{});
    // A directory in place of a script reads as nothing either.
    test::fs::create_directories(dir / "dir.rc");
    EXPECT_EQ(walk("dir.rc"), std::vector<std::string>{});
}

// The system would take "a<NUL>b.ico" as "a" and stamp some other file.
TEST_F(script_walk, a_name_with_a_nul_byte_finds_no_file) {
    file("hello.rc", std::string("1 ICON \"a\0b.ico\"\n#include \"a\0.h\"\n", 33));
    file("a");
    EXPECT_EQ(walk("hello.rc"), std::vector<std::string>{});
}

TEST_F(script_walk, a_script_is_scanned_once_per_run) {
    file("hello.rc", "1 ICON \"a.ico\"\n");
    file("a.ico");
    file("b.ico");
    run_context context;
    EXPECT_EQ(script_dependencies("hello.rc", context), std::vector<std::string>{"a.ico"});
    file("hello.rc", "1 ICON \"b.ico\"\n");
    EXPECT_EQ(script_dependencies("hello.rc", context), std::vector<std::string>{"a.ico"});
    run_context next_run;
    EXPECT_EQ(script_dependencies("hello.rc", next_run), std::vector<std::string>{"b.ico"});
}

// The walk over files in memory, counting what it reads.
class memory_files : public script_files {
public:
    std::map<std::string, std::string> texts;
    std::size_t reads = 0;

    bool exists(const std::string& name) override { return texts.count(name) != 0; }
    std::optional<std::string> read(const std::string& name) override {
        ++reads;
        auto found = texts.find(name);
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
};

TEST(script_walk_bounds, an_include_chain_is_followed_to_the_depth_bound) {
    memory_files files;
    files.texts["s.rc"] = "#include \"h0.h\"\n";
    const std::size_t chain = include_depth_limit + 10;
    for (std::size_t k = 0; k < chain; ++k) {
        files.texts["h" + std::to_string(k) + ".h"] =
            "#include \"h" + std::to_string(k + 1) + ".h\"\n";
    }
    const std::vector<std::string> found = script_dependencies("s.rc", files);
    // The script is read at depth 0 and h0.h at depth 1, so h198.h is the
    // last one read; h199.h, which it names, is listed but not read.
    EXPECT_EQ(found.size(), include_depth_limit);
    EXPECT_EQ(found.back(), "h" + std::to_string(include_depth_limit - 1) + ".h");
    EXPECT_EQ(files.reads, include_depth_limit);
}

TEST(script_walk_bounds, ever_new_spellings_of_a_self_include_stop_at_the_file_bound) {
    // Every "./"-longer spelling exists (as the file system would have it),
    // and each names two more.
    struct all_files : memory_files {
        bool exists(const std::string&) override { return true; }
        std::optional<std::string> read(const std::string&) override {
            ++reads;
            return std::string("#include \"./a.h\"\n#include \".//a.h\"\n");
        }
    } endless;
    script_dependencies("a.h", endless);
    EXPECT_EQ(endless.reads, included_files_limit);
}

}  // namespace
}  // namespace resweld
