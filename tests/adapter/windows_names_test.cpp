#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "4_lookup_header_links.h"
#include "platform.h"
#include "resource_lookup.h"
#include "support/support.h"

namespace resweld::adapter {
namespace {

// Files by their names from the working directory, and the listings of the
// directories they lie in, as the look-up asks for them.
struct tree {
    std::vector<std::string> files;

    bool opens(const std::string& name) const {
        return std::find(files.begin(), files.end(), name) != files.end();
    }

    std::optional<std::vector<std::string>> names_in(const std::string& dir) const {
        std::string prefix = dir;
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        std::vector<std::string> names;
        bool any = prefix.empty();
        for (const std::string& file : files) {
            if (file.compare(0, prefix.size(), prefix) != 0) continue;
            any = true;
            const std::string rest = file.substr(prefix.size());
            const std::string name = rest.substr(0, rest.find('/'));
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        if (!any) return std::nullopt;
        return names;
    }

    file_check check() const {
        return [this](const std::string& name) { return opens(name); };
    }
    directory_lister lister() const {
        return [this](const std::string& dir) { return names_in(dir); };
    }
};

struct windows_case {
    std::string name;
    std::vector<std::string> files;
    // What POSIX finds; on Windows the system's own look-up is the truth,
    // and only names that are there as written are found.
    std::string found;
};

TEST(resource_file_names, a_name_written_on_windows_is_found_in_any_letter_case) {
    const std::vector<std::string> dirs{"inc", "src/"};
    const windows_case cases[] = {
        {"App.ico", {"app.ico"}, "app.ico"},
        {"App.ico", {"src/APP.ICO"}, "src/APP.ICO"},
        {"Res\\Data.bin", {"src/res/data.bin"}, "src/res/data.bin"},
        {"RES\\Data.bin", {"RES/data.bin", "res/Data.bin"}, "RES/data.bin"},
        // An exact name anywhere wins over one in other letters before it.
        {"app.ico", {"App.ico", "src/app.ico"}, "src/app.ico"},
        {"Res\\Data.bin", {"res/data.bin", "inc/Res/Data.bin"}, "inc/Res/Data.bin"},
        // No guess between two: not even a later place is taken.
        {"app.ico", {"App.ico", "APP.ICO"}, ""},
        {"app.ico", {"App.ico", "APP.ICO", "src/App.ico"}, ""},
        {"res\\a.ico", {"Res/a.ico", "RES/a.ico"}, ""},
        {"app.ico", {"App.ico", "app.ico"}, "app.ico"},
        // Letters A to Z only: other bytes must be as written.
        {"\xc3\xa9.ico", {"\xc3\x89.ico"}, ""},
        {"b.ico", {"a.ico"}, ""},
    };
    for (const windows_case& c : cases) {
        const tree t{c.files};
        const lookup_result got = find_resource_file(c.name, dirs, t.check(), t.lister());
        const bool as_written = t.opens(c.name) || t.opens("inc/" + c.name) ||
                                t.opens("src/" + c.name);
        const std::string want =
            platform::backslash_separates_directories && !as_written ? "" : c.found;
        EXPECT_EQ(got.found, want) << c.name << " among " << c.files.size();
        if (got.found.empty()) {
            EXPECT_TRUE(got.passed_over.empty()) << c.name;
        }
    }
}

TEST(header_names, a_missed_header_is_found_as_windows_finds_it) {
    const std::vector<std::string> dirs{"src/", "src/../resources/", "inc"};
    const windows_case cases[] = {
        {"..\\resources\\x.h", {"src/../resources/x.h"}, "src/../resources/x.h"},
        {"Version.h", {"src/version.h"}, "src/version.h"},
        {"Version.h", {"src/version.h", "inc/Version.h"}, "inc/Version.h"},
        {"Inner.H", {"src/../resources/inner.h"}, "src/../resources/inner.h"},
        {"sub\\Deep.h", {"inc/SUB/deep.h"}, "inc/SUB/deep.h"},
        {"Version.h", {"src/version.h", "src/VERSION.H"}, ""},
        {"\\abs\\x.h", {"/abs/x.h"}, ""},
        {"/abs/X.h", {"/abs/x.h"}, ""},
        {"none.h", {"src/other.h"}, ""},
    };
    for (const windows_case& c : cases) {
        const tree t{c.files};
        EXPECT_EQ(find_header_file(c.name, dirs, t.check(), t.lister()), c.found) << c.name;
    }
}

#ifndef _WIN32
// What could change the answer of a look-up in any letter case: each
// directory it listed, for each part, with the names there that match.
TEST(resource_file_names, a_look_up_in_any_letter_case_keeps_what_it_listed) {
    const tree t{{"src/hello.ico", "src/other.ico"}};
    const lookup_result file = find_resource_file("Hello.ico", {"inc", "src/"}, t.check(), t.lister());
    EXPECT_EQ(file.found, "src/hello.ico");
    EXPECT_EQ(file.passed_over, (std::vector<std::string>{"Hello.ico", "inc/Hello.ico", "src/Hello.ico"}));
    EXPECT_EQ(file.listings, (std::vector<recorded_listing>{{"", "Hello.ico", {}},
                                                            {"", "inc", {}},
                                                            {"", "src", {"src"}},
                                                            {"src/", "Hello.ico", {"hello.ico"}}}));
    // Found as written, it lists nothing.
    EXPECT_TRUE(find_resource_file("hello.ico", {"src/"}, t.check(), t.lister()).listings.empty());

    const tree headers{{"src/version.h"}};
    const lookup_result header =
        find_header("Version.h", {"src/", "inc"}, headers.check(), headers.lister());
    EXPECT_EQ(header.found, "src/version.h");
    EXPECT_EQ(header.passed_over, (std::vector<std::string>{"src/Version.h", "inc/Version.h"}));
    EXPECT_EQ(header.listings, (std::vector<recorded_listing>{{"", "src", {"src"}},
                                                              {"src/", "Version.h", {"version.h"}}}));
    EXPECT_EQ(find_header("None.h", {"src/"}, headers.check(), headers.lister()).passed_over,
              std::vector<std::string>{});

    const std::string here = platform::absolute_path(".");
    EXPECT_EQ(absolute_listings({{"", "a", {}}, {"src/", "b", {"B"}}}),
              (std::vector<recorded_listing>{{here, "a", {}}, {here + "/src", "b", {"B"}}}));
}
#endif

TEST(header_names, the_missed_ones_are_the_names_that_are_no_file) {
    const tree t{{"src/app.rc", "src/ids.h", "/usr/include/windows.h"}};
    EXPECT_EQ(missing_headers("app.o: src/app.rc src/ids.h ..\\res\\x.h \\\n"
                              " /usr/include/windows.h Version.h\nx.h:\n..\\res\\x.h:\n",
                              t.check()),
              (std::vector<std::string>{"..\\res\\x.h", "Version.h", }));
    EXPECT_EQ(missing_headers("app.o: src/app.rc src/ids.h\n", t.check()),
              std::vector<std::string>{});
    EXPECT_EQ(missing_headers("not a rule", t.check()), std::vector<std::string>{});
}

TEST(header_names, the_include_lines_written_out_are_read_in_order) {
    const std::string text =
        "#include <windows.h>\n"
        "  #  include\t\"..\\res\\Ids.h\"\r\n"
        "#include\"tight.h\"\n"
        "#define NAME \"made.h\"\n"
        "#include NAME\n"
        "#includes \"not.h\"\n"
        "x #include \"not.h\"\n"
        "#include \"\"\n"
        "#include \"open.h\n"
        "#include <a\\b.h>";
    const std::vector<include_line> got = include_lines(text);
    const std::vector<std::pair<std::string, bool>> want{
        {"windows.h", false}, {"..\\res\\Ids.h", true}, {"tight.h", true}, {"a\\b.h", false}};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].first) << i;
        EXPECT_EQ(got[i].quoted, want[i].second) << i;
    }
}

TEST(header_names, the_preprocessors_own_directories_are_read_from_its_messages) {
    const std::string messages =
        "Using built-in specs.\n"
        "ignoring nonexistent directory \"/usr/x86_64-w64-mingw32/sys-include\"\n"
        "#include \"...\" search starts here:\n"
        " quoted\n"
        "#include <...> search starts here:\n"
        " inc\n"
        " /usr/lib/gcc/x86_64-w64-mingw32/12-win32/include\r\n"
        " /usr/share/mingw w64/include\n"
        "End of search list.\n"
        " after\n";
    EXPECT_EQ(search_path_of(messages),
              (std::vector<std::string>{"inc", "/usr/lib/gcc/x86_64-w64-mingw32/12-win32/include",
                                        "/usr/share/mingw w64/include"}));
    EXPECT_EQ(search_path_of("cc1: fatal error\n"), std::vector<std::string>{});
}

#ifndef _WIN32
class header_link_dir : public test::sandbox {};

TEST_F(header_link_dir, links_each_name_as_written_and_maps_it_back_and_leaves_nothing) {
    test::fs::create_directories(dir / "obj");
    test::fs::create_directories(dir / "resources");
    test::write_file(dir / "resources/x.h", "#define X 1\n");
    test::write_file(dir / "resources/y.h", "#define Y 1\n");
    const std::string x = (dir / "resources/x.h").string();
    const std::string y = (dir / "resources/y.h").string();
    // In memory where there is a place for it (tmpfs), else beside the record.
    const std::string memory = platform::memory_directory();
    const std::string place = memory.empty() ? "obj/app.rbj.d" : memory + "/resweld-links";
    std::string made;
    {
        header_links links("obj/app.rbj.d");
        const std::string inc = links.include_dir();
        EXPECT_EQ(inc.rfind(place + ".resweld-", 0), 0u) << inc;
        made = inc.substr(0, inc.find('/', place.size()));
        EXPECT_TRUE(links.empty());
        EXPECT_TRUE(links.add("..\\resources\\x.h", x));
        EXPECT_TRUE(links.add("../../Res/Y.h", y));
        EXPECT_TRUE(links.add("./sub//z.h", y));
        EXPECT_FALSE(links.add("..\\resources\\x.h", x)) << "twice";
        EXPECT_FALSE(links.add("sub/z.h", x)) << "the same place by another name";
        EXPECT_FALSE(links.add("sub/z.h/w.h", x)) << "a link is no directory";
        EXPECT_FALSE(links.add("../../../../../out.h", x)) << "out of the scratch directory";
        EXPECT_FALSE(links.empty());
        // As the preprocessor opens them, from the include directory.
        EXPECT_EQ(test::read_file(inc + "/..\\resources\\x.h"), "#define X 1\n");
        EXPECT_EQ(test::read_file(inc + "/../../Res/Y.h"), "#define Y 1\n");
        EXPECT_EQ(test::read_file(inc + "/sub/z.h"), "#define Y 1\n");
        EXPECT_EQ(links.real_file(inc + "/..\\resources\\x.h"), x);
        EXPECT_EQ(links.real_file(inc + "/../../Res/Y.h"), y);
        EXPECT_EQ(links.real_file(inc + "/./sub/z.h"), y);
        EXPECT_EQ(links.real_file(inc + "/other.h"), inc + "/other.h");
        EXPECT_EQ(links.real_file("src/ids.h"), "src/ids.h");
        // What the preprocessor says of them names the files linked, in its
        // messages and, escaped, in its line markers.
        EXPECT_EQ(links.shown("In file included from " + inc + "/..\\resources\\x.h:2,\n" + inc +
                                  "/./sub//z.h:1:2: error: x\n" + inc + "/other.h:1\n",
                              false),
                  "In file included from " + x + ":2,\n" + y + ":1:2: error: x\n" + inc +
                      "/other.h:1\n");
        std::string marker_dir;
        for (char c : inc) marker_dir += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
        EXPECT_EQ(links.shown("# 1 \"" + marker_dir + "/..\\\\resources\\\\x.h\" 1\n", true),
                  "# 1 \"" + x + "\" 1\n");
    }
    // A name that climbs no directory needs none below the scratch one.
    EXPECT_EQ(header_links::climbed("..\\resources\\x.h"), 0);
    EXPECT_EQ(header_links::climbed("./sub//z.h"), 0);
    EXPECT_EQ(header_links::climbed("../../Res/Y.h"), 2);
    EXPECT_EQ(header_links::climbed("a/../../x.h"), 1);
    EXPECT_GT(header_links::climbed("../../../../../out.h"), header_links::most_climbed);
    {
        header_links shallow("obj/app.rbj.d", 0);
        const std::string inc = shallow.include_dir();
        EXPECT_EQ(inc.find("/i"), std::string::npos) << inc;
        EXPECT_TRUE(shallow.add("..\\resources\\x.h", x));
        EXPECT_FALSE(shallow.add("../x.h", x)) << "climbs out";
        EXPECT_EQ(test::read_file(inc + "/..\\resources\\x.h"), "#define X 1\n");
        EXPECT_EQ(shallow.real_file(inc + "/..\\resources\\x.h"), x);
    }
    std::vector<std::string> left;
    for (const auto& entry : test::fs::directory_iterator(dir / "obj")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_FALSE(test::fs::exists(made)) << made;
}
#endif

}  // namespace
}  // namespace resweld::adapter
