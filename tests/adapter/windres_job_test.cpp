#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "3_preprocessor_script_names.h"
#include "3_preprocessor.h"
#include "2_stand_in_channel.h"
#include "resource_lookup.h"
#include "tool_steps.h"
#include "1_plan_job.h"
#include "1_plan_options.h"
#include "2_stand_in.h"
#include "5_backend_windres.h"

namespace resweld::adapter {
namespace {

TEST(windres_job, the_resource_tools_record_beside_their_output) {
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
        {"res2coff", {"-i", "hello.res", "-o", "hello.rbj"}, "hello.rbj.d", "hello.rbj", false},
    };
    for (const job_case& c : cases) {
        const std::optional<compile_job> job = plan_job(c.name, c.args);
        ASSERT_TRUE(job) << c.name;
        EXPECT_EQ(job->line.arguments(), *windres_arguments(c.name, c.args)) << c.name;
        EXPECT_EQ(job->record, c.record) << c.name;
        EXPECT_TRUE(job->whole_record) << c.name;
        EXPECT_EQ(job->target, c.target) << c.name;
        EXPECT_EQ(job->input_is_script, c.script) << c.name;
        EXPECT_TRUE(job->include_dirs.empty() && job->preprocessor.empty()) << c.name;
    }
}

// resweld writes each step's lines, the adapter reads them back: one
// contract, held here from both ends.
TEST(windres_job, reads_back_every_line_resweld_runs_for_a_step) {
    struct line {
        std::string program;
        argument_list args;
        std::string input, target, record;
    };
    const line rc{"rc", {"my res/hello.rc"}, "my res/hello.rc", "my res/hello.res", "my res/hello.res.d"};
    const line rcl_res{"rcl", {"-i", "my res/hello.rc", "-r", "my res/hello.res"},
                       "my res/hello.rc", "my res/hello.res", "my res/hello.res.d"};
    const line rcl_obj{"rcl", {"-i", "my res/hello.rc", "-o", "my res/hello.rbj"},
                       "my res/hello.rc", "my res/hello.rbj", "my res/hello.rbj.d"};
    const line res2coff{"res2coff", {"-i", "my res/hello.res", "-o", "my res/hello.rbj"},
                        "my res/hello.res", "my res/hello.rbj", "my res/hello.rbj.d"};
    struct chain_case {
        compiler_kind chain;
        resource_kind referenced;
        std::vector<line> lines;
    };
    const chain_case cases[] = {
        {compiler_kind::RCL_EXE, resource_kind::RC, {rcl_obj}},
        {compiler_kind::RCL_EXE, resource_kind::RES, {rcl_res, res2coff}},
        {compiler_kind::RC_EXE, resource_kind::RC, {rc, res2coff}},
        {compiler_kind::RC_EXE, resource_kind::RES, {rc, res2coff}},
    };
    for (const chain_case& c : cases) {
        std::vector<line> written;
        for (const auto& [source, target] : reference_steps(c.referenced)) {
            for (const tool_line& tool : step_lines(c.chain, source, target)) {
                written.push_back({tool.program, tool_arguments(tool, "my res/hello"), "", "", ""});
            }
        }
        ASSERT_EQ(written.size(), c.lines.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            const line& want = c.lines[i];
            EXPECT_EQ(written[i].program, want.program);
            EXPECT_EQ(written[i].args, want.args);
            const std::optional<compile_job> job = plan_job(written[i].program, written[i].args);
            ASSERT_TRUE(job) << want.program;
            EXPECT_EQ(job->input, want.input);
            EXPECT_EQ(job->target, want.target);
            EXPECT_EQ(job->record, want.record);
            EXPECT_EQ(job->line.arguments().back(), want.target);
        }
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
        EXPECT_EQ(job->line.arguments(), windres_args);
        EXPECT_EQ(job->record, "obj/my app.d");
        EXPECT_FALSE(job->whole_record);
        EXPECT_EQ(job->target, "my app.coff");
        EXPECT_EQ(job->input, "/w/app.rc");
        EXPECT_TRUE(job->input_is_script);
        EXPECT_EQ(job->include_dirs, (std::vector<std::string>{"src", "my inc", "inc2", "inc3"}));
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

TEST(windres_job, the_lines_preprocessor_is_taken_out_for_the_adapter_to_run) {
    for (const argument_list& given :
         {argument_list{"--preprocessor=my cpp", "-i", "a.rc", "-o", "a.o"},
          argument_list{"--preprocessor", "my cpp", "-i", "a.rc", "-o", "a.o"}}) {
        std::optional<compile_job> job = plan_job("resweld-windres", given);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->preprocessor, "my cpp");
        EXPECT_EQ(job->line.arguments(), (argument_list{"-i", "a.rc", "-o", "a.o"}));
        stand_as_preprocessor(*job, "/opt/r/rcl", "--resweld-preprocessor=2f");
        EXPECT_EQ(job->line.arguments(),
                  (argument_list{"--preprocessor=/opt/r/rcl",
                                 "--preprocessor-arg=--resweld-preprocessor=2f", "-i", "a.rc",
                                 "-o", "a.o"}));
        stand_as_preprocessor(*job, "/opt/r/rcl", "--resweld-preprocessor=2f", true);
        EXPECT_EQ(job->line.arguments(),
                  (argument_list{"--preprocessor=/opt/r/rcl",
                                 "--preprocessor-arg=--resweld-preprocessor=2f",
                                 "--use-temp-file", "-i", "a.rc", "-o", "a.o"}));
    }
}

TEST(windres_job, the_driver_reads_the_options_as_windres_does) {
    struct option_case {
        argument_list args;
        std::string input, target;
        std::vector<std::string> include_dirs;
        bool script;
    };
    const option_case cases[] = {
        {{"-vi", "a.rc", "-o", "a.o"}, "a.rc", "a.o", {}, true},
        {{"-vria.rc", "-oa.o"}, "a.rc", "a.o", {}, true},
        // The first other word is the output once -i names the input.
        {{"a.o", "-i", "a.rc"}, "a.rc", "a.o", {}, true},
        {{"-fo", "a.o", "a.rc"}, "a.rc", "a.o", {}, true},
        {{"-foa.o", "-ia.rc"}, "a.rc", "a.o", {}, true},
        {{"-f", "oa.o", "a.rc"}, "a.rc", "a.o", {}, true},
        {{"-i", "a.rc", "--", "-a.o"}, "a.rc", "-a.o", {}, true},
        {{"--includ=inc", "--d=X", "--preprocessor-a=-P", "--co=65001", "--la=409",
          "--t=pe-x86-64", "--use", "--no", "a.rc", "a.o"},
         "a.rc", "a.o", {"inc"}, true},
        // Values that look like options are values.
        {{"-D", "-i", "-U", "-o", "-I", "-x", "a.rc", "a.o"}, "a.rc", "a.o", {"-x"}, true},
        // -I with a format's name is the input format, unless a directory
        // has that name.
        {{"-I", "COFF", "-i", "a.rc", "-o", "a.o"}, "a.rc", "a.o", {}, false},
        {{"-Irc", "-ia.res", "-oa.o"}, "a.res", "a.o", {}, true},
        {{"-I", "./res", "-i", "a.rc", "-o", "a.o"}, "a.rc", "a.o", {"./res"}, true},
        // What windres reads as a compiled resource: a name that is all extension too.
        {{".res", "a.o"}, ".res", "a.o", {}, false},
        {{"-i", "x/.RES", "-o", "a.o"}, "x/.RES", "a.o", {}, false},
    };
    for (const option_case& c : cases) {
        const std::optional<compile_job> job = plan_job("resweld-windres", c.args);
        ASSERT_TRUE(job) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(job->input, c.input) << c.args[0];
        EXPECT_EQ(job->target, c.target) << c.args[0];
        EXPECT_EQ(job->include_dirs, c.include_dirs) << c.args[0];
        EXPECT_EQ(job->input_is_script, c.script) << c.args[0];
        EXPECT_EQ(job->line.arguments(), c.args) << c.args[0];
        EXPECT_EQ(job->line.input, c.input) << c.args[0];
        EXPECT_EQ(job->record, "") << c.args[0];
    }
}

TEST(windres_job, the_driver_refuses_what_windres_refuses_and_never_guesses_the_files) {
    const argument_list cases[] = {
        {"--nologo", "a.rc", "a.o"},
        {"-x", "a.rc", "a.o"},
        {"-vx", "a.rc", "a.o"},
        // An option windres does not know, whose value would be a file.
        {"--resource-dir", "x", "a.rc"},
        {"-n", "x", "a.rc"},
        // Beginnings that fit more than one option.
        {"--in=a.rc", "-o", "a.o"},
        {"--pre=cpp", "a.rc", "a.o"},
        {"--v", "a.rc", "a.o"},
        {"--verbose=1", "a.rc", "a.o"},
        {"-fx.o", "a.rc"},
        {"a.rc", "-fo"},
        {"a.rc", "a.o", "-D"},
        {"a.rc", "a.o", "b.o"},
        {"-i", "a.rc", "-o", "a.o", "b.o"},
        {"--help", "a.rc", "a.o"},
        {"-h", "a.rc", "a.o"},
        {"-V", "a.rc", "a.o"},
        {"--yydebug", "a.rc", "a.o"},
        // The adapter's own option is spelt out.
        {"--dep=a.d", "a.rc", "a.o"},
        // A directory as an option file.
        {"@.", "a.rc", "a.o"},
    };
    for (const argument_list& args : cases) {
        EXPECT_FALSE(plan_job("resweld-windres", args)) << args[0] << " " << args[1];
    }
    // --depfile as the value of another option is that value.
    const std::optional<compile_job> job = plan_job("resweld-windres", {"-D", "--depfile", "a.rc", "a.o"});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->record, "");
    EXPECT_EQ(job->line.arguments(), (argument_list{"-D", "--depfile", "a.rc", "a.o"}));
}

// What the adapter writes into a line it spells from the table, and windres
// reads each back as the option of that role: a role given to two rows
// would spell the first, whatever the second means.
TEST(windres_options, each_role_the_adapter_spells_reads_back_as_itself) {
    using R = option_role;
    for (const R role : {R::INPUT, R::OUTPUT, R::INPUT_FORMAT, R::OUTPUT_FORMAT, R::CODEPAGE,
                         R::TARGET, R::PREPROCESSOR, R::PREPROCESSOR_ARG, R::USE_TEMP_FILE,
                         R::NO_USE_TEMP_FILE, R::VERSION, R::DEPFILE, R::INCLUDE_DIR}) {
        std::size_t rows = 0;
        for (const windres_option& option : windres_options()) rows += option.role == role;
        EXPECT_EQ(rows, 1u) << static_cast<int>(role);
        const argument_list spelt = spelled(role, "my v=1");
        const std::optional<windres_line> line = read_windres_line(spelt);
        ASSERT_TRUE(line) << spelt[0];
        ASSERT_EQ(line->options.size(), 1u) << spelt[0];
        EXPECT_TRUE(line->words.empty()) << spelt[0];
        EXPECT_EQ(line->options[0].option->role, role) << spelt[0];
        if (line->options[0].option->takes_value) {
            EXPECT_EQ(line->options[0].value, "my v=1") << spelt[0];
        }
    }
    EXPECT_EQ(spelled(R::INPUT, "a.rc"), (argument_list{"-i", "a.rc"}));
    EXPECT_EQ(spelled(R::PREPROCESSOR, "my cpp"), (argument_list{"--preprocessor=my cpp"}));
    EXPECT_EQ(spelled(R::USE_TEMP_FILE), (argument_list{"--use-temp-file"}));
}

TEST(option_files, split_into_words_as_windres_splits_them) {
    const std::pair<std::string, argument_list> cases[] = {
        {"a b\tc\nd\re\vf\fg", {"a", "b", "c", "d", "e", "f", "g"}},
        {"  -i   a.rc  \r\n", {"-i", "a.rc"}},
        {"'a b' \"c d\" x'y z'w", {"a b", "c d", "xy zw"}},
        {"a\\ b \\'c \\\"d \\\\e", {"a b", "'c", "\"d", "\\e"}},
        // A backslash counts inside quotes too.
        {"'it\\'s' \"q\\\"q\" '\\\\'", {"it's", "q\"q", "\\"}},
        {"'\"' \"'\"", {"\"", "'"}},
        {"'' \"\" a", {"", "", "a"}},
        {"'open quote", {"open quote"}},
        {"a\\", {"a"}},
        {std::string("a b\0c d", 7), {"a", "b"}},
        {"  \n\t ", {}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(option_file_words(text), words) << text;
}

TEST(option_files, stand_for_their_words_where_they_are_read) {
    const std::map<std::string, std::string> files = {
        {"a", "-x @b -y"}, {"b", "'b 1' b2"}, {"blank", " \n"}, {"self", "s @self"},
    };
    const auto read = [&](const std::string& name) {
        option_file file;
        if (name == "dir") {
            file.state = option_file::DIRECTORY;
        } else if (files.count(name)) {
            file.state = option_file::READ;
            file.text = files.at(name);
        }
        return file;
    };
    const std::pair<argument_list, argument_list> cases[] = {
        {{"1", "@a", "2"}, {"1", "-x", "b 1", "b2", "-y", "2"}},
        {{"@missing", "@", "x@a"}, {"@missing", "@", "x@a"}},
        {{"1", "@blank", "2"}, {"1", "2"}},
        {{"@b", "@b"}, {"b 1", "b2", "b 1", "b2"}},
    };
    for (const auto& [args, expanded] : cases) {
        EXPECT_EQ(expand_option_files(args, read), expanded) << args[0];
    }
    EXPECT_FALSE(expand_option_files({"@dir"}, read));
    EXPECT_FALSE(expand_option_files({"@self"}, read));
}

TEST(windres_job, the_adapter_stands_as_preprocessor_only_from_a_name_no_shell_changes) {
    EXPECT_TRUE(survives_windres_command_line("/usr/libexec/resweld/windres/rcl"));
    EXPECT_TRUE(survives_windres_command_line("/home/me/my tools/x86_64-w64-mingw32-rcl+1,2@x"));
    for (const char* name : {"", "/a$b/rcl", "/a`b`/rcl", "/a\"b/rcl", "/a'b/rcl", "/a;b/rcl",
                             "/a&b/rcl", "/a|b/rcl", "/a*b/rcl", "/a\nb/rcl"}) {
        EXPECT_FALSE(survives_windres_command_line(name)) << name;
    }
    EXPECT_FALSE(survives_windres_command_line("C:\\Program Files (x86)\\r\\rcl.exe"));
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
        std::optional<compile_job> job = plan_job("resweld-windres", args);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->codepage_given, args[0] == "-c");
        EXPECT_EQ(job->line.input, "a.rc");
        job->line.input = "copy.rc";
        argument_list want = args;
        want[where.first] = where.second + "copy.rc";
        EXPECT_EQ(job->line.arguments(), want) << args[0];
    }
}

TEST(windres_job, knows_where_the_output_stands_to_have_windres_write_another_file) {
    const struct {
        const char* name;
        argument_list args;
        std::size_t at;
        const char* prefix;
    } cases[] = {
        {"resweld-windres", {"-i", "a.rc", "-o", "a.o", "-DX"}, 3, ""},
        {"resweld-windres", {"-i", "a.rc", "-oa.o"}, 2, "-o"},
        {"resweld-windres", {"--output=a.o", "-i", "a.rc"}, 0, "--output="},
        {"resweld-windres", {"--output", "a.o", "--depfile=a.d", "-i", "a.rc"}, 1, ""},
        {"resweld-windres", {"-DX", "a.rc", "a.o"}, 2, ""},
        {"rcl", {"-i", "a.rc", "-o", "a.o"}, 5, ""},
        {"rcl", {"-i", "a.rc", "-r", "a.o"}, 5, ""},
        {"res2coff", {"-i", "a.res", "-o", "a.o"}, 7, ""},
    };
    for (const auto& c : cases) {
        std::optional<compile_job> job = plan_job(c.name, c.args);
        ASSERT_TRUE(job) << c.name;
        EXPECT_EQ(job->line.output, "a.o");
        job->line.output = "scratch.o";
        argument_list want = job->line.arguments();
        EXPECT_EQ(want[c.at], c.prefix + std::string("scratch.o")) << c.name << " " << c.args[0];
        stand_as_preprocessor(*job, "/opt/r/rcl", "--resweld-preprocessor=2f");
        want.insert(want.begin(), {"--preprocessor=/opt/r/rcl",
                                   "--preprocessor-arg=--resweld-preprocessor=2f"});
        EXPECT_EQ(job->line.arguments(), want) << c.name << " " << c.args[0];
    }
    std::optional<compile_job> rc = plan_job("rc", {"res/a.rc"});
    ASSERT_TRUE(rc);
    EXPECT_EQ(rc->line.output, "res/a.res");
    rc->line.output = "res/scratch.res";
    EXPECT_EQ(rc->line.arguments().back(), "res/scratch.res");
}

struct names_case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
};

std::vector<std::string> names_in(const std::string& text) {
    std::vector<std::string> out;
    for (const named_file& f : resource_file_names(text)) out.push_back(f.name);
    return out;
}

TEST(resource_file_names, reads_the_file_of_each_statement_as_windres_does) {
    const names_case cases[] = {
        {"each type that takes a file",
         "1 ICON \"a.ico\"\n2 BITMAP \"b.bmp\"\n3 CURSOR \"c.cur\"\n4 FONT \"d.fnt\"\n"
         "5 HTML \"e.htm\"\n6 MESSAGETABLE \"f.bin\"\n7 RCDATA \"g.bin\"\n8 MYTYPE \"h.dat\"\n"
         "1 24 \"app.manifest\"\n9 DLGINCLUDE \"i.h\"\n10 icon \"j.ico\"\n",
         {"a.ico", "b.bmp", "c.cur", "d.fnt", "e.htm", "f.bin", "g.bin", "h.dat", "app.manifest",
          "i.h", "j.ico"}},
        {"expression IDs",
         "(100 + 1) RCDATA \"a.bin\"\n100 + 3 RCDATA \"b.bin\"\n-1 ICON \"c.ico\"\n"
         "(1 | (2 * 3)) ICON \"d.ico\"\n0x10 % 3 ICON \"e.ico\"\n",
         {"a.bin", "b.bin", "c.ico", "d.ico", "e.ico"}},
        {"options and a language",
         "1 ICON PRELOAD DISCARDABLE \"a.ico\"\n2 RCDATA LANGUAGE 9, 1 VERSION 2 "
         "CHARACTERISTICS 3 \"b.bin\"\n",
         {"a.ico", "b.bin"}},
        {"bare names are words of letters, digits and _ $ . / \\ - :",
         "1 ICON a$b_1.ico\n2 ICON res/c-d:e\\f.ico\n3 ICON x#y.ico\n4 ICON g+h.ico\n",
         {"a$b_1.ico", "res/c-d:e\\f.ico", "x", "g"}},
        {"keywords are capitals only: a lower-case begin is a file",
         "1 RCDATA begin 1 end\n2 RCDATA BEGIN \"no.bin\" END\n", {"begin"}},
        {"adjacent strings are one name, over line ends too",
         "1 RCDATA \"res/\" \"app.bin\"\n2 RCDATA \"a\"\n\n  \"b.bin\"\n3 RCDATA \"m\" L\"n.bin\"\n",
         {"res/app.bin", "ab.bin", "m"}},
        {"windres's escapes",
         "1 RCDATA \"\\x61pp.bin\"\n2 RCDATA \"\\141b.bin\"\n3 RCDATA \"\\x4142.bin\"\n"
         "4 RCDATA \"\\1012.bin\"\n5 RCDATA \"a\\\\b\"\n6 RCDATA \"q\"\"q\\\"q\"\n"
         "7 RCDATA \"\\a\\t\\z\\'\"\n8 RCDATA \"cut\\0here\"\n",
         {"app.bin", "ab.bin", "A42.bin", "A2.bin", "a\\b", "q\"q\"q", "\b\t\\z\\'", "cut"}},
        {"carriage returns and NUL bytes are not there",
         std::string("1 RCDATA \"a\r\0b.bin\"\r\n2 RC\rDATA c\r.bin\r\n",
                     sizeof "1 RCDATA \"a\r\0b.bin\"\r\n2 RC\rDATA c\r.bin\r\n" - 1),
         {"ab.bin", "c.bin"}},
        {"bodies name no files",
         "1 RCDATA BEGIN \"x.bin\", 1 END\n2 RCDATA { \"y.bin\" }\n"
         "3 DIALOGEX 0, 0, 10, 10 CAPTION \"c.ico\" FONT 8, \"f.fnt\" BEGIN ICON \"z.ico\", 1, 2, 3 END\n"
         "4 VERSIONINFO FILEVERSION 1,0,0,0 BEGIN BLOCK \"s\" BEGIN VALUE \"a\", \"v.ico\" END END\n"
         "STRINGTABLE LANGUAGE 9, 1 BEGIN 1, \"s.ico\" END\n"
         "5 MENU BEGIN POPUP \"&F\" { MENUITEM \"m.ico\", 1 } END\n6 ICON \"after.ico\"\n",
         {"after.ico"}},
        {"the preprocessor's lines, and the text of headers but the script's own",
         "# 0 \"app.h\"\n# 0 \"<built-in>\"\n#pragma code_page(65001)\n"
         "# 1 \"win.h\" 1\ntypedef struct a { int b; } c;\n1 ICON \"in_header.ico\"\n"
         "# 3 \"app.h\" 2\n1 ICON \"a.ico\"\n# 1 \"x.H\" 1\n2 ICON \"b.ico\"\n"
         "# 1 \"y.c\" 1\n3 ICON \"c.ico\" # 1 \"z.h\"\n4 ICON \"d.ico\"\n",
         {"a.ico", "b.ico", "c.ico"}},
        {"top-level LANGUAGE, VERSION, CHARACTERISTICS",
         "LANGUAGE 9, 1\nVERSION 3\nCHARACTERISTICS 4\n1 ICON \"a.ico\"\n", {"a.ico"}},
        {"each statement, though it names a file named before",
         "1 ICON a.ico\n2 ICON \"a.ico\"\n", {"a.ico", "a.ico"}},
        {"a statement cut short ends the text", "1 ICON", {}},
        {"nothing", "", {}},
    };
    for (const names_case& c : cases) EXPECT_EQ(names_in(c.text), c.names) << c.what;
}

TEST(resource_file_names, a_rewritten_text_names_the_files_found_and_keeps_its_lines) {
    const std::string text = "1 ICON a.ico\n2 RCDATA \"res/\"\n   \"b.bin\"\n3 ICON \"c.ico\"\n";
    const std::vector<named_file> names = resource_file_names(text);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(text.substr(names[1].begin, names[1].end - names[1].begin), "\"res/\"\n   \"b.bin\"");
    const std::string out =
        rewritten_text(text, names, {"\"/w/a.ico\"", "\"/w/res/b.bin\"", ""});
    EXPECT_EQ(out, "1 ICON \"/w/a.ico\"\n2 RCDATA \"/w/res/b.bin\"\n\n3 ICON \"c.ico\"\n");
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"/w/a.ico", "/w/res/b.bin", "c.ico"}));
}

TEST(resource_file_names, a_quoted_name_reads_back_as_itself) {
    for (const std::string name : {"/w/a.ico", "C:\\w\\a b.ico", "/w/q\"q.ico", "/w/#$%&'.ico",
                                   "/w/a\nb\rc\td", "/w/\\x41\\141"}) {
        const std::string quoted = quoted_for_windres(name);
        EXPECT_EQ(names_in("1 RCDATA " + quoted + "\n"), std::vector<std::string>{name}) << quoted;
    }
    EXPECT_EQ(quoted_for_windres(std::string("a\0b", 3)), "");
}

TEST(resource_file_names, looks_a_name_up_as_windres_does) {
    // Names in other letters are the next test's.
    const auto no_listing = [](const std::string&) -> std::optional<std::vector<std::string>> {
        return std::nullopt;
    };
    const std::vector<std::string> dirs{"inc", "my inc/", "res"};
    struct lookup_case {
        std::string name;
        std::vector<std::string> present;
        std::string found;
        std::vector<std::string> passed_over;
    };
    const lookup_case cases[] = {
        {"a.ico", {"a.ico", "inc/a.ico", "res/a.ico"}, "a.ico", {}},
        {"a.ico", {"inc/a.ico", "res/a.ico"}, "inc/a.ico", {"a.ico"}},
        {"a.ico", {"my inc/a.ico", "res/a.ico"}, "my inc/a.ico", {"a.ico", "inc/a.ico"}},
        {"a.ico", {"res/a.ico"}, "res/a.ico", {"a.ico", "inc/a.ico", "my inc/a.ico"}},
        {"a.ico", {}, "", {}},
        {"/abs/a.ico", {"/abs/a.ico"}, "/abs/a.ico", {}},
    };
    for (const lookup_case& c : cases) {
        const auto exists = [&](const std::string& name) {
            for (const std::string& p : c.present) {
                if (p == name) return true;
            }
            return false;
        };
        const lookup_result got = find_resource_file(c.name, dirs, exists, no_listing);
        EXPECT_EQ(got.found, c.found) << c.found;
        EXPECT_EQ(got.passed_over, c.passed_over) << c.found;
    }
    // A name written on Windows: on POSIX found with "/" after every place
    // as written.
    const auto slashed = [](const std::string& name) { return name == "res/x/a.ico"; };
    const lookup_result windows = find_resource_file("x\\a.ico", dirs, slashed, no_listing);
    if (platform::backslash_separates_directories) {
        EXPECT_EQ(windows.found, "");
    } else {
        EXPECT_EQ(windows.found, "res/x/a.ico");
        EXPECT_EQ(windows.passed_over,
                  (std::vector<std::string>{"x\\a.ico", "inc/x\\a.ico", "my inc/x\\a.ico",
                                            "res/x\\a.ico", "x/a.ico", "inc/x/a.ico",
                                            "my inc/x/a.ico"}));
    }
}

TEST(preprocessor_channel, carries_any_name_both_ways) {
    const std::string odd("/w/a\tb\n\xff c");
    EXPECT_EQ(channel_of(preprocessor_argument(odd)), odd);
    EXPECT_EQ(preprocessor_argument("/a b"), "--resweld-preprocessor=2f612062");
    for (const char* arg : {"--resweld-preprocessor=", "--resweld-preprocessor=2", "--resweld-preprocessor=zz",
                            "--resweld-preprocessor=2F", "-DX"}) {
        EXPECT_FALSE(channel_of(arg)) << arg;
    }
    preprocessor_job job{"x86_64-w64-mingw32-windres", "", {"inc", odd}};
    job.beside = odd;
    const std::optional<preprocessor_job> back = decode_job(encode(job));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->windres, job.windres);
    EXPECT_EQ(back->search, job.search);
    EXPECT_EQ(back->beside, job.beside);
    const preprocessor_findings none;
    ASSERT_TRUE(decode_findings(encode(none)));
    EXPECT_FALSE(decode_findings(encode(job)));
    // The findings follow the job in the channel.
    ASSERT_TRUE(decode_findings(encode(job) + encode(none)));
    const preprocessor_findings findings{
        {"/w/a.h"}, {odd}, {"/w/x", "/w/y"}, {{"/w", "A.h", {"a.h", odd}}, {"/w/i", "A.h", {}}}};
    const std::optional<preprocessor_findings> read = decode_findings(encode(findings));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->headers, findings.headers);
    EXPECT_EQ(read->files, findings.files);
    EXPECT_EQ(read->passed_over, findings.passed_over);
    EXPECT_EQ(read->listings, findings.listings);
    // A listing's part and names follow its directory.
    EXPECT_FALSE(decode_findings(std::string("v\0" "1\0" "m\0" "a.h\0", 10)));
}

}  // namespace
}  // namespace resweld::adapter
