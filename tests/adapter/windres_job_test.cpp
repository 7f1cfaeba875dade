#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "preprocessed_script.h"
#include "windres_command.h"

namespace resweld::adapter {
namespace {

TEST(windres_job, rc_and_rcl_record_beside_their_output_and_res2coff_records_nothing) {
    struct job_case {
        std::string name;
        argument_list args;
        std::string record, target;
        bool script;
    };
    const job_case cases[] = {
        {"rc", {"hello.rc"}, "hello.res.d", "hello.res", true},
        {"rcl", {"-i", "my res/hello.rc", "-o", "my res/hello.rbj"}, "my res/hello.rbj.d",
         "my res/hello.rbj", true},
        {"rcl", {"-i", "hello.rc", "-r", "hello.res"}, "hello.res.d", "hello.res", true},
        {"res2coff", {"-i", "hello.res", "-o", "hello.rbj"}, "", "", false},
    };
    for (const job_case& c : cases) {
        const std::optional<compile_job> job = plan_job(c.name, c.args);
        ASSERT_TRUE(job) << c.name;
        EXPECT_EQ(job->windres_args, *windres_arguments(c.name, c.args)) << c.name;
        EXPECT_EQ(job->record, c.record) << c.name;
        EXPECT_EQ(job->target, c.target) << c.name;
        EXPECT_EQ(job->input_is_script, c.script) << c.name;
        EXPECT_TRUE(job->include_dirs.empty() && job->preprocessor_args.empty()) << c.name;
    }
}

TEST(windres_job, the_driver_passes_everything_but_the_depfile_to_windres_in_order) {
    const argument_list args{"-O", "coff", "--depfile", "obj/my app.d", "-Isrc", "-I", "my inc",
                             "--include-dir=inc2", "--include-dir", "inc3", "-DA=1", "-D",
                             "B", "--define=C", "-UD", "--undefine", "E",
                             "--preprocessor-arg=-DZ -DY", "-c", "65001", "--language=409",
                             "-i", "/w/app.rc", "-o", "my app.coff"};
    for (const std::string name : {"resweld-windres", "x86_64-w64-mingw32-resweld-windres"}) {
        const std::optional<compile_job> job = plan_job(name, args);
        ASSERT_TRUE(job) << name;
        argument_list windres_args = args;
        windres_args.erase(windres_args.begin() + 2, windres_args.begin() + 4);
        EXPECT_EQ(job->windres_args, windres_args);
        EXPECT_EQ(job->record, "obj/my app.d");
        EXPECT_EQ(job->target, "my app.coff");
        EXPECT_EQ(job->input, "/w/app.rc");
        EXPECT_TRUE(job->input_is_script);
        EXPECT_EQ(job->include_dirs, (std::vector<std::string>{"src", "my inc", "inc2", "inc3"}));
        EXPECT_EQ(job->preprocessor_args,
                  (argument_list{"-Isrc", "-Imy inc", "-Iinc2", "-Iinc3", "-DA=1", "-DB", "-DC",
                                 "-UD", "-UE", "-DZ -DY"}));
        EXPECT_EQ(job->preprocessor, "");
    }
}

TEST(windres_job, the_driver_reads_each_way_of_naming_the_files) {
    struct driver_case {
        argument_list args;
        std::string record, input, target, preprocessor;
        bool script;
    };
    const driver_case cases[] = {
        {{"--depfile=a.d", "-i", "a.rc", "-o", "a.o"}, "a.d", "a.rc", "a.o", "", true},
        {{"-ia.rc", "-oa.o"}, "", "a.rc", "a.o", "", true},
        {{"--input=a.rc", "--output", "a.o", "--depfile", "x.d"}, "x.d", "a.rc", "a.o", "", true},
        {{"a.rc", "a.o", "--depfile=a.d"}, "a.d", "a.rc", "a.o", "", true},
        {{"--preprocessor=cpp", "-i", "a.rc", "-o", "a.o"}, "", "a.rc", "a.o", "cpp", true},
        {{"-i", "a.res", "-o", "a.o", "--depfile=a.d"}, "a.d", "a.res", "a.o", "", false},
        {{"-J", "res", "-i", "a.rc", "-o", "a.o"}, "", "a.rc", "a.o", "", false},
        {{"--input-format=rc", "-i", "a.dat", "-o", "a.o"}, "", "a.dat", "a.o", "", true},
    };
    for (const driver_case& c : cases) {
        const std::optional<compile_job> job = plan_job("resweld-windres", c.args);
        ASSERT_TRUE(job) << c.args[0];
        EXPECT_EQ(job->record, c.record) << c.args[0];
        EXPECT_EQ(job->input, c.input) << c.args[0];
        EXPECT_EQ(job->target, c.target) << c.args[0];
        EXPECT_EQ(job->preprocessor, c.preprocessor) << c.args[0];
        EXPECT_EQ(job->input_is_script, c.script) << c.args[0];
    }
}

TEST(windres_job, the_driver_refuses_a_line_without_its_files) {
    const argument_list cases[] = {
        {},
        {"-i", "a.rc"},
        {"-o", "a.o"},
        {"-i", "a.rc", "-o"},
        {"-i", "a.rc", "-o", ""},
        {"-i", "a.rc", "-o", "a.o", "--depfile"},
        {"--depfile=", "-i", "a.rc", "-o", "a.o"},
        {"--depfile", "", "-i", "a.rc", "-o", "a.o"},
    };
    for (const argument_list& args : cases) {
        EXPECT_FALSE(plan_job("resweld-windres", args)) << args.size();
    }
    // Under the names of the resource tools, only their own shapes.
    EXPECT_FALSE(plan_job("rcl", {"--depfile=a.d", "-i", "a.rc", "-o", "a.o"}));
    EXPECT_FALSE(plan_job("windres", {"-i", "a.rc", "-o", "a.o"}));
    EXPECT_FALSE(plan_job("-resweld-windres", {"-i", "a.rc", "-o", "a.o"}));
}

TEST(windres_job, a_prefixed_name_runs_the_prefixed_windres_unless_WINDRES_says_otherwise) {
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"resweld-windres", ""}, "windres"},
        {{"rcl", ""}, "windres"},
        {{"x86_64-w64-mingw32-resweld-windres", ""}, "x86_64-w64-mingw32-windres"},
        {{"i686-w64-mingw32-resweld-windres", ""}, "i686-w64-mingw32-windres"},
        {{"x86_64-w64-mingw32-resweld-windres", "/opt/w/bin/windres"}, "/opt/w/bin/windres"},
        {{"rc", "x86_64-w64-mingw32-windres"}, "x86_64-w64-mingw32-windres"},
    };
    for (const auto& [given, windres] : cases) {
        EXPECT_EQ(windres_program(given.first, given.second), windres) << given.first;
    }
}

TEST(windres_job, the_preprocessor_is_the_one_windres_would_pick) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"windres", {"gcc"}},
        {"x86_64-w64-mingw32-windres", {"x86_64-w64-mingw32-gcc", "gcc"}},
        {"/opt/m/bin/i686-w64-mingw32-windres", {"/opt/m/bin/i686-w64-mingw32-gcc", "/opt/m/bin/gcc", "gcc"}},
        {"/usr/bin/windres", {"/usr/bin/gcc", "gcc"}},
        {"windres.exe", {"gcc"}},
    };
    for (const auto& [windres, programs] : cases) {
        EXPECT_EQ(default_preprocessors(windres), programs) << windres;
    }
}

TEST(windres_job, knows_where_the_input_stands_to_put_a_copy_there) {
    const std::pair<argument_list, std::pair<std::size_t, std::string>> cases[] = {
        {{"-c", "1252", "-i", "a.rc", "-o", "a.o"}, {3, ""}},
        {{"-O", "coff", "-ia.rc", "-o", "a.o"}, {2, "-i"}},
        {{"--input=a.rc", "-o", "a.o"}, {0, "--input="}},
        {{"-DX", "a.rc", "a.o"}, {1, ""}},
    };
    for (const auto& [args, where] : cases) {
        const std::optional<compile_job> job = plan_job("resweld-windres", args);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->input_at, where.first) << args[0];
        EXPECT_EQ(job->input_prefix, where.second) << args[0];
        EXPECT_EQ(job->windres_args[job->input_at], job->input_prefix + "a.rc");
        EXPECT_EQ(job->codepage_given, args[0] == "-c");
        EXPECT_EQ(job->compiled, "a.rc");
    }
}

struct names_case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
};

TEST(resource_file_names, reads_the_file_of_each_statement_of_the_preprocessed_text) {
    const names_case cases[] = {
        {"each type that takes a file",
         "1 ICON \"a.ico\"\n2 BITMAP \"b.bmp\"\n3 CURSOR \"c.cur\"\n4 FONT \"d.fnt\"\n"
         "5 HTML \"e.htm\"\n6 MESSAGETABLE \"f.bin\"\n7 RCDATA \"g.bin\"\n8 MYTYPE \"h.dat\"\n"
         "1 24 \"app.manifest\"\nNAME \"TYPE\" \"i.dat\"\n",
         {"a.ico", "b.bmp", "c.cur", "d.fnt", "e.htm", "f.bin", "g.bin", "h.dat", "app.manifest",
          "i.dat"}},
        {"expression IDs",
         "(100 + 1) RCDATA \"a.bin\"\n100 + 3 RCDATA \"b.bin\"\n-1 ICON \"c.ico\"\n"
         "(1 | (2 * 3)) ICON \"d.ico\"\n",
         {"a.bin", "b.bin", "c.ico", "d.ico"}},
        {"options and a language",
         "1 ICON PRELOAD DISCARDABLE \"a.ico\"\n2 RCDATA LANGUAGE 9, 1 VERSION 2 "
         "CHARACTERISTICS 3 \"b.bin\"\n",
         {"a.ico", "b.bin"}},
        {"bare names, escapes, wide strings, once each",
         "1 ICON res/a.ico\n2 ICON \"res\\\\b.ico\"\n3 ICON L\"c \"\"d\"\".ico\"\n4 ICON res/a.ico\n",
         {"res/a.ico", "res\\b.ico", "c \"d\".ico"}},
        {"bodies name no files",
         "1 RCDATA BEGIN \"x.bin\", 1 END\n2 RCDATA { \"y.bin\" }\n"
         "3 DIALOGEX 0, 0, 10, 10 CAPTION \"c.ico\" FONT 8, \"f.fnt\" BEGIN ICON \"z.ico\", 1, 2, 3 END\n"
         "4 VERSIONINFO FILEVERSION 1,0,0,0 BEGIN BLOCK \"s\" BEGIN VALUE \"a\", \"v.ico\" END END\n"
         "STRINGTABLE LANGUAGE 9, 1 BEGIN 1, \"s.ico\" END\n"
         "5 MENU BEGIN POPUP \"&F\" { MENUITEM \"m.ico\", 1 } END\n6 ICON \"after.ico\"\n",
         {"after.ico"}},
        {"the preprocessor's lines, and the text of headers",
         "# 1 \"app.rc\"\n# 1 \"<built-in>\"\n#pragma code_page(65001)\n"
         "# 1 \"win.h\" 1\ntypedef struct a { int b; } c;\n1 ICON \"in_header.ico\"\n"
         "# 3 \"app.rc\" 2\n1 ICON \"a.ico\"\n#line 4 \"x.h\"\n2 ICON \"b.ico\"\n"
         "#line 5 \"app.rc\"\n3 ICON \"c.ico\"\n",
         {"a.ico", "c.ico"}},
        {"top-level LANGUAGE, VERSION, CHARACTERISTICS",
         "LANGUAGE 9, 1\nVERSION 3\nCHARACTERISTICS 4\n1 ICON \"a.ico\"\n", {"a.ico"}},
        {"a statement cut short ends the text", "1 ICON", {}},
        {"nothing", "", {}},
    };
    for (const names_case& c : cases) EXPECT_EQ(resource_file_names(c.text), c.names) << c.what;
}

TEST(resource_file_names, looks_a_name_up_as_windres_does) {
    const std::vector<std::string> dirs{"inc", "my inc/", "res"};
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a.ico", "inc/a.ico", "res/a.ico"}, "a.ico"},
        {{"inc/a.ico", "res/a.ico"}, "inc/a.ico"},
        {{"my inc/a.ico", "res/a.ico"}, "my inc/a.ico"},
        {{"res/a.ico"}, "res/a.ico"},
        {{}, ""},
    };
    for (const auto& [present, found] : cases) {
        const auto exists = [&](const std::string& name) {
            for (const std::string& p : present) {
                if (p == name) return true;
            }
            return false;
        };
        EXPECT_EQ(find_resource_file("a.ico", dirs, exists), found) << found;
    }
}

}  // namespace
}  // namespace resweld::adapter
