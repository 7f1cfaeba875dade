#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "compile_record.h"
#include "platform.h"
#include "2_stand_in_channel.h"
#include "1_plan_job.h"
#include "1_plan_options.h"
#include "support/support.h"

namespace resweld {
namespace {

using adapter::windres_arguments;

struct vector_case {
    std::string name;
    argument_list args;
    argument_list windres;
};

TEST(windres_arguments, maps_each_command_resweld_passes) {
    const vector_case cases[] = {
        {"rc", {"hello.rc"}, {"-i", "hello.rc", "-O", "res", "-o", "hello.res"}},
        {"rc", {"a b.RC"}, {"-i", "a b.RC", "-O", "res", "-o", "a b.res"}},
        {"rcl", {"-i", "hello.rc", "-o", "hello.rbj"},
         {"-i", "hello.rc", "-O", "coff", "-o", "hello.rbj"}},
        {"rcl", {"-i", "hello.rc", "-r", "hello.res"},
         {"-i", "hello.rc", "-O", "res", "-o", "hello.res"}},
        {"res2coff", {"-i", "hello.res", "-o", "hello.rbj"},
         {"-i", "hello.res", "-J", "res", "-O", "coff", "-o", "hello.rbj"}},
    };
    for (const vector_case& c : cases) {
        std::optional<argument_list> got = windres_arguments(c.name, c.args);
        ASSERT_TRUE(got) << c.name << " " << c.args[0];
        EXPECT_EQ(*got, c.windres) << c.name << " " << c.args[0];
    }
}

TEST(windres_arguments, refuses_every_other_shape) {
    const std::pair<std::string, argument_list> cases[] = {
        {"rc", {}},
        {"rc", {"hello.res"}},
        {"rc", {".rc"}},
        {"rc", {"hello.rc", "extra"}},
        {"rc", {"-i", "hello.rc", "-o", "hello.rbj"}},
        {"rcl", {"hello.rc"}},
        {"rcl", {"-i", "hello.rc", "-x", "hello.rbj"}},
        {"rcl", {"-o", "hello.rbj", "-i", "hello.rc"}},
        {"rcl", {"-i", "hello.rc", "-o", "hello.rbj", "-v"}},
        {"res2coff", {"-i", "hello.res", "-r", "hello.rbj"}},
        {"res2coff", {"-i", "hello.res"}},
        {"resweld-windres", {"-i", "hello.rc", "-o", "hello.rbj"}},
        {"windres", {"hello.rc"}},
    };
    for (const auto& [name, args] : cases) {
        EXPECT_FALSE(windres_arguments(name, args)) << name << " with " << args.size();
    }
}

TEST(windres_tool_name, is_the_lower_case_stem_of_argv0) {
    const std::pair<std::string, std::string> cases[] = {
        {"rcl", "rcl"},
        {"/opt/tools/res2coff", "res2coff"},
        {"rc.exe", "rc"},
        {"RCL.EXE", "rcl"},
        {"dir/resweld-windres", "resweld-windres"},
        {"/x.d/rcl.exe", "rcl"},
        {"./res2coff", "res2coff"},
    };
    for (const auto& [argv0, name] : cases) EXPECT_EQ(adapter::tool_name(argv0), name) << argv0;
    // A directory ends where the system says: on POSIX a backslash is part
    // of a file's name.
    if (platform::backslash_separates_directories) {
        EXPECT_EQ(adapter::tool_name("C:\\GNAT\\libexec\\RC.exe"), "rc");
        EXPECT_EQ(adapter::tool_name("C:rcl.exe"), "rcl");
    } else {
        EXPECT_EQ(adapter::tool_name("dir\\RC.exe"), "dir\\rc");
    }
}

// The built adapter under its three names, with the test double as windres.
class windres_adapter : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        for (const char* name : {"rc", "rcl", "res2coff", "resweld-windres"}) {
            test::fs::copy_file(adapter_, bin / (name + adapter_.extension().string()));
        }
    }

    test::process_result adapter(const std::string& name, const std::vector<std::string>& args) {
        return test::run_process(bin / (name + adapter_.extension().string()), args, dir);
    }

private:
    const test::fs::path adapter_ = RESWELD_WINDRES_ADAPTER;
};

// The mapping itself is the table above; here each installed name must
// reach windres with what that mapping gives for it.
TEST_F(windres_adapter, each_name_runs_windres_with_its_vector) {
    install_double("windres");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"rc", {"hello.rc"}},
        {"rcl", {"-i", "hello.rc", "-o", "hello.rbj"}},
        {"rcl", {"-i", "hello.rc", "-r", "hello.res"}},
        {"res2coff", {"-i", "hello.res", "-o", "hello.rbj"}},
    };
    for (const auto& [name, args] : cases) {
        test::process_result r = adapter(name, args);
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "");
        const std::optional<argument_list> windres_args = windres_arguments(name, args);
        ASSERT_TRUE(windres_args) << name;
        std::string line = "windres";
        for (const std::string& arg : *windres_args) line += " [" + arg + "]";
        // A script is compiled with the adapter, by the name it ran
        // under, as windres's preprocessor.
        ASSERT_EQ(windres_runs().size(), 1u);
        EXPECT_EQ(windres_runs()[0], line);
        const std::string program =
            name + test::fs::path(RESWELD_WINDRES_ADAPTER).extension().string() +
            "] [--preprocessor-arg=--resweld-preprocessor=";
        // Never asked which windres it is: the one run is the compile.
        const std::vector<std::string> all = runs();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].rfind("windres [--preprocessor=", 0) == 0 &&
                      all[0].find(program) != std::string::npos,
                  name != "res2coff")
            << all[0];
        test::write_file(dir / "runs.log", "");
    }
    // The double writes what follows "-o", as windres would.
    EXPECT_EQ(test::read_file(dir / "hello.rbj"), "windres output\n");
}

TEST_F(windres_adapter, runs_the_windres_that_WINDRES_names_instead) {
    install_double("windres");
    install_double("x86_64-w64-mingw32-windres");
    env("WINDRES", "x86_64-w64-mingw32-windres");
    test::process_result r = adapter("rcl", {"-i", "a.rc", "-o", "a.rbj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(windres_runs(), std::vector<std::string>{
                          "x86_64-w64-mingw32-windres [-i] [a.rc] [-O] [coff] [-o] [a.rbj]"});
}

TEST_F(windres_adapter, passes_the_exit_status_of_windres_through) {
    install_double("windres");
    for (const char* code : {"1", "7", "200"}) {
        env("DOUBLE_EXIT_windres", code);
        EXPECT_EQ(adapter("res2coff", {"-i", "a.res", "-o", "a.rbj"}).status, std::stoi(code));
    }
}

#ifndef _WIN32
// A windres that the user interrupted: the adapter ends by the same signal,
// so that the tool running it sees the interrupt too; any other signal
// stays a status, 128 + n. The UTF-8 copy of a UTF-16 script goes first.
TEST_F(windres_adapter, ends_by_the_interrupt_that_ended_windres) {
    install_double("windres");
    const test::fs::path rcl = bin / "rcl";
    test::write_file(dir / "a.rc", std::string("\xFF\xFE" "1\0 \0", 6));
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1}) {
        env("DOUBLE_RAISE_windres", std::to_string(sig));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            ::execl(rcl.c_str(), rcl.c_str(), "-i", "a.rc", "-o", "a.rbj",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int wstatus = 0;
        // A watchdog of 30 s, though nothing here waits for anything.
        for (int tenths = 0; ::waitpid(pid, &wstatus, WNOHANG) != pid; ++tenths) {
            if (tenths == 300) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                FAIL() << "still running after 30 s";
            }
            ::usleep(100000);
        }
        if (sig == SIGUSR1) {
            ASSERT_TRUE(WIFEXITED(wstatus)) << strsignal(WTERMSIG(wstatus));
            EXPECT_EQ(WEXITSTATUS(wstatus), 128 + SIGUSR1);
        } else {
            ASSERT_TRUE(WIFSIGNALED(wstatus)) << strsignal(sig) << ": " << WEXITSTATUS(wstatus);
            EXPECT_EQ(WTERMSIG(wstatus), sig);
        }
        for (const auto& entry : test::fs::directory_iterator(dir)) {
            EXPECT_NE(entry.path().filename().string().rfind("a.rc.resweld-", 0), 0u)
                << entry.path() << " left after " << strsignal(sig);
        }
    }
}
// The adapter's scratch files (the channel to its preprocessor, the UTF-8
// copy, a record on its way) are removed whatever interrupt ends it, and
// however many there are at once: each interrupt is raised in a child that
// holds three, and once more through end_by_interrupt().
TEST_F(windres_adapter, an_interrupt_removes_every_scratch_file_first) {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, 0}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            const platform::scratch_file a((dir / "a").string());
            const platform::scratch_file b((dir / "b").string());
            {
                // One that went already leaves no watch behind.
                const platform::scratch_file gone((dir / "gone").string());
            }
            const platform::scratch_file c((dir / "c").string());
            if (sig != 0) ::raise(sig);
            platform::end_by_interrupt(SIGINT);
        }
        int wstatus = 0;
        ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << sig;
        EXPECT_EQ(WTERMSIG(wstatus), sig == 0 ? SIGINT : sig);
        for (const auto& entry : test::fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
                << entry.path() << " left after signal " << sig;
        }
    }
}

// What the adapter and its children hand each other (the channel, the
// dependency output, held messages) is one file by its name for every
// program, as gcc writes its -MF file (cut to length 0, then written) and
// the copy appends, and none of it is a file beside the output.
TEST_F(windres_adapter, a_memory_file_is_one_file_by_its_name_and_none_in_the_directory) {
    std::string name;
    {
        const platform::memory_file file((dir / "a.rbj").string());
        name = file.name();
        EXPECT_TRUE(file.in_memory()) << name;
        const std::string write = "printf 'old text' > " + name + " && printf new > " + name +
                                  " && printf ' and more' >> " + name;
        ASSERT_EQ(std::system(write.c_str()), 0) << write;
        platform::append_to_file(name, ", appended");
        EXPECT_EQ(test::read_file(name), "new and more, appended");
        // The tool's own reads and writes go through the descriptor it
        // holds: from the start whatever was read before, and at the end of
        // the file as a child left it, cut shorter too.
        const auto whole = [&] { return platform::disk().read_prefix(name, SIZE_MAX); };
        EXPECT_EQ(whole(), "new and more, appended");
        EXPECT_EQ(whole(), "new and more, appended");
        const std::string cut = "printf again > " + name;
        ASSERT_EQ(std::system(cut.c_str()), 0) << cut;
        EXPECT_EQ(whole(), "again");
        platform::append_to_file(name, "!");
        {
            const platform::standard_error_to_file to(name);
            ASSERT_EQ(std::system("printf ' said' >&2"), 0);
        }
        EXPECT_EQ(whole(), "again! said");
        EXPECT_EQ(test::read_file(name), "again! said");
        for (const auto& entry : test::fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
                << entry.path();
        }
    }
    EXPECT_FALSE(platform::version_of(name)) << name << " outlives its memory_file";
}

#endif

#ifdef _WIN32
// A windres that crashed is named as the program that crashed, before the
// adapter passes its code on.
TEST_F(windres_adapter, names_a_crashing_windres) {
    install_double("windres");
    env("DOUBLE_EXIT_windres", "0xC0000005");
    test::process_result r = adapter("rcl", {"-i", "a.rc", "-o", "a.rbj"});
    EXPECT_EQ(static_cast<std::uint32_t>(r.status), 0xC0000005u);
    EXPECT_NE(r.err.find("rcl: windres ended with code 0xC0000005 (access violation)"),
              std::string::npos)
        << r.err;
}
#endif

#ifndef _WIN32
// The adapter as windres's preprocessor, with a preprocessor that misses
// "Ids.H" (the file is ids.h) until the scratch include directory is on its
// line: the record names the file, not the link; the first run's message
// is not shown; an interrupt during the last run ends the adapter by that
// signal, and in every case the scratch directory is gone.
TEST_F(windres_adapter, links_a_missed_header_and_leaves_no_scratch_directory) {
    test::write_file(bin / "x86_64-w64-mingw32-gcc",
                     "#!/bin/sh\n"
                     "mg=no mf= inc= prev=\n"
                     "for a in \"$@\"; do\n"
                     "  [ \"$prev\" = -MF ] && mf=$a\n"
                     "  [ \"$prev\" = -I ] && inc=$a\n"
                     "  [ \"$a\" = -MG ] && mg=yes\n"
                     "  prev=$a\n"
                     "done\n"
                     "if [ $mg = yes ]; then printf 'a.o: a.rc Ids.H\\n' >\"$mf\"; exit 0; fi\n"
                     "if [ -z \"$inc\" ]; then echo 'fatal error: Ids.H' >&2; exit 1; fi\n"
                     "[ -f \"$inc/Ids.H\" ] || exit 3\n"
                     "[ -z \"$SIG\" ] || kill -$SIG $$\n"
                     "printf 'a.o: a.rc %s/Ids.H\\n' \"$inc\" >\"$mf\"\n"
                     "echo 1 RCDATA {1}\n");
    test::fs::permissions(bin / "x86_64-w64-mingw32-gcc", test::fs::perms::owner_all);
    // A name a macro makes, which only the preprocessor's answer shows.
    test::write_file(dir / "a.rc", "#define IDS \"Ids.H\"\n#include IDS\n");
    test::write_file(dir / "ids.h", "#define IDS 1\n");
    const std::string channel = (dir / "a.rbj.d.channel").string();
    const test::fs::path adapter = bin / "resweld-windres";
    for (const char* sig : {"", "INT", "TERM"}) {
        test::write_file(channel,
                         adapter::encode(adapter::preprocessor_job{"x86_64-w64-mingw32-windres", "", {}}));
        env("SIG", sig);
        const test::process_result r = test::run_process(
            adapter, {adapter::preprocessor_argument(channel), "a.rc"}, dir);
        if (*sig == '\0') {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, "1 RCDATA {1}\n");
            const std::optional<adapter::preprocessor_findings> findings =
                adapter::decode_findings(test::read_file(channel));
            ASSERT_TRUE(findings);
            EXPECT_EQ(findings->headers, std::vector<std::string>{(dir / "ids.h").string()});
        } else {
            EXPECT_EQ(r.status, 128 + (std::string(sig) == "INT" ? SIGINT : SIGTERM)) << sig << r.err;
        }
        for (const auto& entry : test::fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
                << entry.path() << " left with SIG=" << sig;
        }
    }
}
#endif

TEST_F(windres_adapter, refuses_bad_usage_with_one_line_and_status_2) {
    install_double("windres");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"rc", {}},
        {"rcl", {"-i", "a.rc"}},
        {"res2coff", {"-i", "a.res", "-r", "a.rbj"}},
        {"resweld-windres", {"-i", "a.rc", "-o", "a.rbj", "--depfile"}},
        // The adapter's own option asks for a record of a compile to a file.
        {"resweld-windres", {"--depfile=a.d", "-i", "a.rc"}},
        {"resweld-windres", {"--depfile", "a.d", "--help"}},
    };
    for (const auto& [name, args] : cases) {
        test::process_result r = adapter(name, args);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::message_line(r.err), adapter::usage);
        EXPECT_EQ(std::string(adapter::usage).rfind("usage: rc FILE.rc | rcl ", 0), 0u);
    }
    EXPECT_TRUE(runs().empty());
}

TEST_F(windres_adapter, tells_its_version_under_each_name) {
    install_double("windres");
    install_double("x86_64-w64-mingw32-windres");
    test::fs::copy_file(RESWELD_WINDRES_ADAPTER,
                        bin / ("x86_64-w64-mingw32-resweld-windres" +
                               test::fs::path(RESWELD_WINDRES_ADAPTER).extension().string()));
    for (const char* windres : {"windres", "x86_64-w64-mingw32-windres"}) {
        env(std::string("DOUBLE_SAY_") + windres, "GNU windres (GNU Binutils) 2.40");
    }
    // Under a windres name then the answer of the windres it runs, which
    // build tools read to tell GNU windres; the resource tools' names run
    // nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"resweld-windres", "GNU windres (GNU Binutils) 2.40\n"},
        {"x86_64-w64-mingw32-resweld-windres", "GNU windres (GNU Binutils) 2.40\n"},
        {"rc", ""},
        {"rcl", ""},
        {"res2coff", ""},
    };
    for (const auto& [name, runs_line] : cases) {
        test::write_file(dir / "runs.log", "");
        test::process_result r = adapter(name, {"--version"});
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, "resweld-windres " RESWELD_VERSION "\n" + runs_line) << name;
        EXPECT_EQ(r.err, "") << name;
        const bool asks = name.find("resweld-windres") != std::string::npos;
        const std::string windres = name == "resweld-windres" ? "windres"
                                                              : "x86_64-w64-mingw32-windres";
        EXPECT_EQ(runs(), asks ? std::vector<std::string>{windres + " [--version]"}
                               : std::vector<std::string>{})
            << name;
    }
    // Each spelling windres takes, with windres's status.
    env("DOUBLE_EXIT_windres", "3");
    for (const argument_list& line : {argument_list{"-V"}, argument_list{"--vers"},
                                      argument_list{"-i", "a.rc", "-V", "-h"}}) {
        test::write_file(dir / "runs.log", "");
        test::process_result r = adapter("resweld-windres", line);
        EXPECT_EQ(r.status, 3) << line[0];
        EXPECT_EQ(r.out, "resweld-windres " RESWELD_VERSION "\nGNU windres (GNU Binutils) 2.40\n");
        ASSERT_EQ(runs().size(), 1u);
    }
    // Only as the one argument: with more it is a usage error like any other.
    test::write_file(dir / "runs.log", "");
    EXPECT_EQ(adapter("rc", {"--version", "hello.rc"}).status, 2);
    EXPECT_TRUE(runs().empty());
}

TEST_F(windres_adapter, the_driver_leaves_to_windres_the_lines_that_compile_to_no_file) {
    install_double("windres");
    env("DOUBLE_SAY_windres", "windres's own");
    env("DOUBLE_EXIT_windres", "1");
    // Help, an option windres refuses, no output file named: windres alone
    // answers, with its text and status, and no record is made.
    const argument_list cases[] = {
        {"--help"}, {"-h", "-i", "a.rc", "-o", "a.o"}, {"-H"}, {"--nologo", "a.rc", "a.o"},
        {"-i", "a.rc"}, {"a.rc", "a.o", "b.o"}, {},
    };
    for (const argument_list& line : cases) {
        test::write_file(dir / "runs.log", "");
        test::process_result r = adapter("resweld-windres", line);
        const std::string shown = line.empty() ? "" : line[0];
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.out, "windres's own\n") << shown;
        EXPECT_EQ(r.err, "") << shown;
        std::string logged = "windres";
        for (const std::string& arg : line) logged += " [" + arg + "]";
        EXPECT_EQ(runs(), std::vector<std::string>{logged}) << shown;
    }
    EXPECT_FALSE(test::fs::exists(dir / "a.o.d"));
}

TEST_F(windres_adapter, says_so_when_windres_cannot_be_started) {
    test::process_result r = adapter("rcl", {"-i", "a.rc", "-o", "a.rbj"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(test::message_line(r.err),
              "rcl: cannot start windres: " + test::no_such_program_reason() +
                  "; set WINDRES to choose the windres to run");
    env("WINDRES", "x86_64-w64-mingw32-windres");
    r = adapter("res2coff", {"-i", "a.res", "-o", "a.rbj"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(test::message_line(r.err),
              "res2coff: cannot start x86_64-w64-mingw32-windres: " +
                  test::no_such_program_reason() + "; set WINDRES to choose the windres to run");
}

TEST_F(windres_adapter, the_driver_passes_its_line_to_the_prefixed_windres) {
    install_double("x86_64-w64-mingw32-windres");
    const test::fs::path adapter_file = RESWELD_WINDRES_ADAPTER;
    test::fs::copy_file(adapter_file,
                        bin / ("x86_64-w64-mingw32-resweld-windres" + adapter_file.extension().string()));
    test::process_result r = adapter("x86_64-w64-mingw32-resweld-windres",
                                     {"-O", "coff", "--depfile", "a.d", "-I", "my inc", "-i", "a.rc", "-o", "a.o"});
    // A windres that runs no preprocessor: no record, and a line that says why.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::message_line(r.err),
              "x86_64-w64-mingw32-resweld-windres: no dependency record for a.rc: "
              "the preprocessor said nothing of what the compile read");
    EXPECT_FALSE(test::fs::exists(dir / "a.d"));
    install_double("windres");
    env("WINDRES", "windres");
    EXPECT_EQ(adapter("x86_64-w64-mingw32-resweld-windres", {"-i", "a.rc", "-o", "a.o"}).status, 0);
    EXPECT_EQ(windres_runs(),
              (std::vector<std::string>{
                  "x86_64-w64-mingw32-windres [-O] [coff] [-I] [my inc] [-i] [a.rc] [-o] [a.o]",
                  "windres [-i] [a.rc] [-o] [a.o]"}));
}

// From a name windres's shell would change (on Windows, one that windres,
// which takes its arguments in the ANSI code page, cannot hold) the adapter
// cannot stand in the compile: windres then gets the line as it would
// alone, the line's own --preprocessor and the depfile its preprocessor is
// asked for included.
TEST_F(windres_adapter, gives_windres_the_whole_line_where_it_cannot_stand_in_the_compile) {
    install_double("windres");
    const std::string ext = test::fs::path(RESWELD_WINDRES_ADAPTER).extension().string();
    const char* const name =
        platform::backslash_separates_directories ? "\xce\xa9" "dir" : "odd;dir";
    const test::fs::path odd = dir / test::fs::u8path(name);
    test::fs::create_directories(odd);
    test::fs::copy_file(RESWELD_WINDRES_ADAPTER, odd / ("resweld-windres" + ext));
    test::write_file(dir / "a.rc", "1 RCDATA { \"x\" }\n");
    const test::process_result r =
        test::run_process(odd / ("resweld-windres" + ext),
                          {"-i", "a.rc", "--preprocessor=my cpp", "-o", "a.o",
                           "--preprocessor-arg=-MD", "--preprocessor-arg=-MFa.d"},
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no dependency record for a.rc"), std::string::npos) << r.err;
    EXPECT_EQ(windres_runs(), std::vector<std::string>{"windres [--preprocessor=my cpp] [-i] [a.rc] [-o] "
                                               "[a.o] [--preprocessor-arg=-MD] "
                                               "[--preprocessor-arg=-MFa.d]"});
}

// A failed compile, of each kind of line, leaves the old object and
// record as they were, and no scratch file beside them: the record still
// describes the object.
TEST_F(windres_adapter, a_failed_compile_leaves_the_old_object_and_record_as_they_were) {
    install_double("windres");
    install_double("gcc");
    env("DOUBLE_EXIT_windres", "1");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"rc", {"hello.rc"}},
        {"rcl", {"-i", "hello.rc", "-o", "hello.rbj"}},
        {"rcl", {"-i", "hello.rc", "-r", "hello.res"}},
        {"res2coff", {"-i", "hello.res", "-o", "hello.rbj"}},
        {"resweld-windres", {"--depfile=hello.d", "-i", "hello.rc", "-o", "hello.o"}},
    };
    const char* const kept[] = {"hello.res.d", "hello.rbj.d", "hello.d",
                                "hello.res", "hello.rbj", "hello.o"};
    for (const char* file : kept) test::write_file(dir / file, std::string("old ") + file + "\n");
    for (const auto& [name, args] : cases) {
        EXPECT_EQ(adapter(name, args).status, 1) << name;
        for (const char* file : kept) {
            EXPECT_EQ(test::read_file(dir / file), std::string("old ") + file + "\n")
                << name << ": " << file;
        }
        for (const auto& entry : test::fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
                << name << ": " << entry.path();
        }
    }
    for (const std::string& run : runs()) EXPECT_EQ(run.rfind("windres ", 0), 0u) << run;
}

#ifndef _WIN32
// With the real windres: the record of a compile, as the adapter writes it.
class windres_record : public windres_adapter {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        const std::string outer = path ? path : "";
        windres_adapter::SetUp();
        FILE* found = ::popen(("PATH='" + outer + "' command -v " + windres_).c_str(), "r");
        char line[4096] = "";
        if (found) {
            if (!std::fgets(line, sizeof line, found)) line[0] = '\0';
            ::pclose(found);
        }
        real_windres_ = line;
        if (!real_windres_.empty() && real_windres_.back() == '\n') real_windres_.pop_back();
        if (real_windres_.empty()) GTEST_SKIP() << windres_ << " is not installed";
        // Restored as the sandbox restores it.
        test::set_env("PATH", bin.string() + ":" + outer);
    }

    void copy_icon(const test::fs::path& to) {
        test::fs::create_directories(to.parent_path());
        test::fs::copy_file(test::fs::path(RESWELD_SOURCE_DIR) / "examples/hello/hello.ico", to);
    }

    const std::string windres_ = "x86_64-w64-mingw32-windres";
    std::string real_windres_;
};

TEST_F(windres_record, lists_what_the_compile_read_by_absolute_names_with_blanks_escaped) {
    env("WINDRES", windres_);
    test::fs::create_directories(dir / "my res");
    test::write_file(dir / "my res/a b.rc",
                     "#include <windows.h>\n#include \"h 1.h\"\n1 ICON \"i 1.ico\"\n");
    test::write_file(dir / "my res/h 1.h", "#define H 1\n");
    copy_icon(dir / "my res/i 1.ico");
    // Written long before the compile, as sources are: a file written in
    // the clock tick the compile starts in is recorded as unknown.
    for (const char* file : {"my res/a b.rc", "my res/h 1.h", "my res/i 1.ico"}) {
        test::set_stamp(dir / file, 1600000000);
    }
    test::write_file(dir / "my res/a b.rbj.d", "stale: record\n");
    test::let_the_clock_pass(dir);
    const std::string seen = (dir / "seen").string();
    // windres, which runs with the old record still in place: it goes only
    // with the old object, once the compile is good.
    test::write_file(bin / windres_,
                     "#!/bin/sh\n[ -e 'my res/a b.rbj.d' ] || echo gone > '" + seen + "'\n"
                     "exec " + real_windres_ + " \"$@\"\n");
    test::fs::permissions(bin / windres_, test::fs::perms::owner_all);
    test::process_result r = adapter("rcl", {"-i", "my res/a b.rc", "-o", "my res/a b.rbj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(test::fs::exists(seen));
    // The make rule first, then the part that describes the compile whole:
    // the place windres looked at before the icon's.
    const std::string at = dir.string();
    const std::string text = test::read_file(dir / "my res/a b.rbj.d");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "my\\ res/a\\ b.rbj: " + at + "/my\\ res/a\\ b.rc " + at + "/my\\ res/h\\ 1.h " + at +
                  "/my\\ res/i\\ 1.ico\n");
    const std::optional<compile_record> whole = parse_compile_record(text);
    ASSERT_TRUE(whole) << text;
    EXPECT_EQ(whole->script, at + "/my res/a b.rc");
    EXPECT_EQ(whole->inputs.size(), 3u);
    for (const recorded_file& input : whole->inputs) EXPECT_TRUE(input.digest) << input.name;
    EXPECT_EQ(whole->passed_over, std::vector<std::string>{at + "/i 1.ico"});
    // No scratch file is left.
    std::vector<std::string> left;
    for (const auto& entry : test::fs::directory_iterator(dir / "my res")) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a b.rbj", "a b.rbj.d", "a b.rc", "h 1.h", "i 1.ico"}));
}

// What windres says to a line that names no file, its standard input empty.
std::string windres_says(const std::string& windres, const std::string& option) {
    FILE* out = ::popen((windres + " '" + option + "' </dev/null 2>&1").c_str(), "r");
    std::string text;
    if (!out) return text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    ::pclose(out);
    return text;
}

// The table is windres's: each letter and long name it knows, and which
// take a value, asked of windres itself; and every long name its --help lists.
TEST_F(windres_record, the_option_table_is_the_one_windres_reads) {
    const std::vector<adapter::windres_option>& table = adapter::windres_options();
    const auto says = [&](const std::string& option) {
        const std::string text = windres_says(real_windres_, option);
        if (text.find("invalid option") != std::string::npos ||
            text.find("unrecognized option") != std::string::npos) {
            return "unknown";
        }
        return text.find("requires an argument") != std::string::npos ? "value" : "no value";
    };
    const auto in_table = [&](const adapter::windres_option* option) {
        return !option ? "unknown" : option->takes_value ? "value" : "no value";
    };
    const std::string letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?";
    for (char letter : letters) {
        const adapter::windres_option* option = nullptr;
        for (const adapter::windres_option& o : table) {
            if (o.letter == letter) option = &o;
        }
        EXPECT_STREQ(says(std::string("-") + letter), in_table(option)) << letter;
    }
    for (const adapter::windres_option& option : table) {
        if (option.long_name.empty() || option.role == adapter::option_role::DEPFILE) continue;
        EXPECT_STREQ(says("--" + std::string(option.long_name)), in_table(&option))
            << option.long_name;
    }
    EXPECT_STREQ(says("--depfile"), "unknown");
    std::istringstream help(windres_says(real_windres_, "--help"));
    std::size_t listed = 0;
    for (std::string word; help >> word;) {
        if (word.rfind("--", 0) != 0 || word.size() < 3) continue;
        word = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
        bool found = false;
        for (const adapter::windres_option& option : table) found = found || option.long_name == word;
        EXPECT_TRUE(found) << word;
        ++listed;
    }
    EXPECT_GE(listed, 17u);
}

// An @FILE line compiles as the same line given whole: the object is
// windres alone's with the file, byte for byte, and the record is the same.
TEST_F(windres_record, an_option_file_compiles_as_the_line_it_holds) {
    env("WINDRES", windres_);
    test::fs::create_directories(dir / "my inc");
    test::fs::create_directories(dir / "inc2");
    test::write_file(dir / "my app.rc",
                     "#include \"ids.h\"\n#include \"two.h\"\n#ifdef WITH_ICON\n1 ICON \"app.ico\"\n"
                     "#endif\n2 RCDATA { GREETING, \"\\0\" }\n");
    test::write_file(dir / "my inc/ids.h", "#define IDS 1\n");
    test::write_file(dir / "inc2/two.h", "#define TWO 2\n");
    copy_icon(dir / "app.ico");
    for (const char* file : {"my app.rc", "my inc/ids.h", "inc2/two.h", "app.ico"}) {
        test::set_stamp(dir / file, 1600000000);
    }
    test::write_file(dir / "args.txt",
                     "-I 'my inc' '-DGREETING=\\\\\"hi there\\\\\"'\r\n"
                     "  --include-dir=inc2\t-DWITH_ICON @more.txt\n-i my\\ app.rc\n");
    test::write_file(dir / "more.txt", "-o app.o -O coff\n");
    const std::vector<std::string> whole{"--depfile=t.d", "-I", "my inc",
                                         "-DGREETING=\\\"hi there\\\"", "--include-dir=inc2",
                                         "-DWITH_ICON", "-o", "app.o", "-O", "coff", "-i",
                                         "my app.rc"};

    test::process_result r = adapter("resweld-windres", {"--depfile=t.d", "@args.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string from_file = test::read_file(dir / "app.o");
    EXPECT_NE(from_file.find("hi there"), std::string::npos);
    const std::string record = test::read_file(dir / "t.d");
    const std::string at = dir.string();
    EXPECT_EQ(record, "app.o: " + at + "/my\\ app.rc " + at + "/my\\ inc/ids.h " + at +
                          "/inc2/two.h " + at + "/app.ico\n");

    r = adapter("resweld-windres", whole);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(dir / "app.o"), from_file);
    EXPECT_EQ(test::read_file(dir / "t.d"), record);

    test::fs::remove(dir / "app.o");
    r = test::run_process(real_windres_, {"@args.txt"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(dir / "app.o"), from_file);
}

// A script written on Windows whose header brings in a chain of twenty
// more, each spelt as only Windows finds it: one preprocessor run, and a
// message about one of them names the user's file.
TEST_F(windres_record, a_windows_written_chain_takes_one_preprocessor_run_and_names_the_users_files) {
    env("WINDRES", windres_);
    const std::string runs = (dir / "runs").string();
    // bin is first on PATH: the real preprocessor is found after it.
    test::write_file(bin / "x86_64-w64-mingw32-gcc",
                     "#!/bin/sh\necho run >> '" + runs + "'\nPATH=${PATH#*:} exec "
                     "x86_64-w64-mingw32-gcc \"$@\"\n");
    test::fs::permissions(bin / "x86_64-w64-mingw32-gcc", test::fs::perms::owner_all);
    test::fs::create_directories(dir / "src");
    test::fs::create_directories(dir / "resources");
    test::write_file(dir / "src/app.rc",
                     "#include <windows.h>\n#include \"..\\resources\\Standard_Ids.h\"\n"
                     "1 ICON \".\\\\app.ico\"\nSTRINGTABLE\nBEGIN\n  IDS_LAST \"last\"\nEND\n");
    copy_icon(dir / "src/app.ico");
    test::write_file(dir / "resources/standard_ids.h", "#include \"Level1.h\"\n");
    for (int i = 1; i < 20; ++i) {
        test::write_file(dir / ("resources/level" + std::to_string(i) + ".h"),
                         "#include \"Level" + std::to_string(i + 1) + ".h\"\n");
    }
    test::write_file(dir / "resources/level20.h", "#define IDS_LAST 20\n");
    test::process_result r = adapter("rcl", {"-i", "src/app.rc", "-o", "src/app.rbj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(runs), "run\n");
    const std::string record = test::read_file(dir / "src/app.rbj.d");
    for (const char* header : {"standard_ids.h", "level1.h", "level20.h"}) {
        EXPECT_NE(record.find(dir.string() + "/src/../resources/" + header), std::string::npos)
            << header << " in " << record;
    }
    EXPECT_EQ(record.find(".resweld-"), std::string::npos) << record;

    test::write_file(dir / "resources/level7.h", "#include \"Level8.h\"\n#error seven\n");
    r = adapter("rcl", {"-i", "src/app.rc", "-o", "src/app.rbj"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(dir.string() + "/src/../resources/level7.h:2:2: error: #error seven"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("from " + dir.string() + "/src/../resources/level6.h:1"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(".resweld-"), std::string::npos) << r.err;
}

// <Windows.h>, which only the preprocessor's own directories hold, in
// small letters: found from its #include line, by one question to the
// preprocessor, with no failed run; the record lists the file it reached.
TEST_F(windres_record, a_system_header_spelt_as_on_windows_is_found_without_a_failed_run) {
    env("WINDRES", windres_);
    const std::string runs = (dir / "runs").string();
    test::write_file(bin / "x86_64-w64-mingw32-gcc",
                     "#!/bin/sh\necho \"$*\" >> '" + runs + "'\nPATH=${PATH#*:} exec "
                     "x86_64-w64-mingw32-gcc \"$@\"\n");
    test::fs::permissions(bin / "x86_64-w64-mingw32-gcc", test::fs::perms::owner_all);
    test::write_file(dir / "app.rc",
                     "#include <Windows.h>\n#include \"Resource.h\"\n"
                     "STRINGTABLE\nBEGIN\n  IDS_APP \"app\"\nEND\n");
    test::write_file(dir / "resource.h", "#define IDS_APP 3\n");
    const test::process_result r = adapter("rcl", {"-i", "app.rc", "-o", "app.rbj"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string lines = test::read_file(runs);
    EXPECT_EQ(lines.find("-MG"), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    const std::string record = test::read_file(dir / "app.rbj.d");
    const std::string first = record.substr(0, record.find('\n'));
    EXPECT_NE(first.find(dir.string() + "/resource.h"), std::string::npos) << first;
    EXPECT_NE(first.find("/windows.h"), std::string::npos) << first;
    EXPECT_EQ(first.find(".resweld-"), std::string::npos) << first;
}

// As gprbuild runs it: in the object directory, the script by its
// absolute name, the source directories as -I, relative ones too.
TEST_F(windres_record, the_gprbuild_driver_writes_the_depfile_gprbuild_reads) {
    for (const char* name : {"x86_64-w64-mingw32-resweld-windres"}) {
        test::fs::copy_file(RESWELD_WINDRES_ADAPTER, bin / name);
    }
    test::fs::create_directories(dir / "obj");
    test::fs::create_directories(dir / "src");
    test::fs::create_directories(dir / "shared");
    test::write_file(dir / "src/my app.rc",
                     "#include <windows.h>\n#include \"ids.h\"\n#include \"common.h\"\n"
                     "#ifdef WITH_ICON\n1 ICON \"app.ico\"\n#else\n1 ICON \"other.ico\"\n#endif\n"
                     "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"app.manifest\"\n");
    test::write_file(dir / "src/ids.h", "#define IDS 1\n");
    test::write_file(dir / "shared/common.h", "#define COMMON 1\n");
    copy_icon(dir / "shared/app.ico");
    copy_icon(dir / "src/other.ico");
    test::write_file(dir / "src/app.manifest", "<assembly/>\n");
    const std::string script = (dir / "src/my app.rc").string();
    const std::vector<std::string> forms[] = {
        {"--depfile=my app.d", "-I" + (dir / "src").string(), "-I../shared", "-DWITH_ICON", "-i",
         script, "-o", "my app.coff"},
        {"-I", (dir / "src").string(), "--depfile", "my app.d", "--include-dir=../shared",
         "--define", "WITH_ICON", "-i", script, "-o", "my app.coff"},
    };
    for (const std::vector<std::string>& args : forms) {
        test::process_result r =
            test::run_process(bin / "x86_64-w64-mingw32-resweld-windres", args, dir / "obj");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string at = dir.string();
        EXPECT_EQ(test::read_file(dir / "obj/my app.d"),
                  "my app.coff: " + at + "/src/my\\ app.rc " + at + "/src/ids.h " + at +
                      "/obj/../shared/common.h " + at + "/obj/../shared/app.ico " + at +
                      "/src/app.manifest\n")
            << args[0];
        EXPECT_TRUE(test::fs::exists(dir / "obj/my app.coff"));
    }
}
// A missing directory for the output is windres's to report, in its words,
// naming what the user named: the adapter's own files are not in the way.
TEST_F(windres_record, leaves_a_missing_output_directory_to_windres) {
    // By the same name as alone, which windres's messages begin with.
    env("WINDRES", real_windres_);
    test::write_file(dir / "app.rc", "1 RCDATA { \"x\" }\n");
    struct missing_case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::string> alone;
    };
    const missing_case cases[] = {
        {"rcl", {"-i", "app.rc", "-o", "nodir/app.rbj"}, {"-i", "app.rc", "-O", "coff", "-o", "nodir/app.rbj"}},
        {"resweld-windres", {"--depfile=nodir/app.d", "-i", "app.rc", "-o", "nodir/app.o"},
         {"-i", "app.rc", "-o", "nodir/app.o"}},
        // The depfile asked for, in the missing directory too: the
        // preprocessor says so, as under windres alone.
        {"resweld-windres",
         {"app.rc", "nodir/app.o", "--preprocessor-arg=-MD", "--preprocessor-arg=-MFnodir/app.o.d"},
         {"app.rc", "nodir/app.o", "--preprocessor-arg=-MD", "--preprocessor-arg=-MFnodir/app.o.d"}},
    };
    for (const missing_case& c : cases) {
        const test::process_result alone = test::run_process(real_windres_, c.alone, dir);
        ASSERT_NE(alone.status, 0) << c.name;
        const test::process_result r = adapter(c.name, c.args);
        EXPECT_EQ(r.status, alone.status) << c.name;
        EXPECT_EQ(r.err, alone.err) << c.name;
        EXPECT_NE(r.err.find("nodir/app."), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(test::fs::exists(dir / "nodir")) << c.name;
    }
}

// GNU windres is never asked which windres it is: each compile through
// rcl, good or failing, runs it once, with the adapter as its
// preprocessor, and what it says on standard error reaches the user as
// windres alone says it.
TEST_F(windres_record, runs_gnu_windres_once_and_passes_its_messages_on) {
    env("WINDRES", windres_);
    const std::string log = (dir / "windres.log").string();
    test::write_file(bin / windres_, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\nexec '" +
                                         real_windres_ + "' \"$@\"\n");
    test::fs::permissions(bin / windres_, test::fs::perms::owner_all);
    test::write_file(dir / "app.h", "#define APP_NAME \"app\"\n");
    copy_icon(dir / "app.ico");
    struct once_case {
        std::string script;
        bool good;
    };
    const once_case cases[] = {
        {"#include \"app.h\"\n1 ICON \"app.ico\"\nSTRINGTABLE BEGIN 1, APP_NAME END\n", true},
        // windres's own message, the preprocessor's, and one of a file.
        {"#include \"app.h\"\n1 ICON \"app.ico\"\nSTRINGTABLE BEGIN 1 APP_NAME\n", false},
        {"#include \"none.h\"\n1 ICON \"app.ico\"\n", false},
        {"1 ICON \"none.ico\"\n", false},
    };
    for (const once_case& c : cases) {
        test::write_file(dir / "app.rc", c.script);
        const test::process_result alone =
            test::run_process(real_windres_, {"-i", "app.rc", "-O", "coff", "-o", "alone.o"}, dir);
        ASSERT_EQ(alone.status == 0, c.good) << c.script << alone.err;
        test::write_file(log, "");
        const test::process_result r = adapter("rcl", {"-i", "app.rc", "-o", "app.rbj"});
        EXPECT_EQ(r.status, alone.status) << c.script;
        EXPECT_EQ(r.err, alone.err) << c.script;
        const std::string runs = test::read_file(log);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1) << runs;
        EXPECT_EQ(runs.rfind("--preprocessor=", 0), 0u) << runs;
        EXPECT_EQ(runs.find("--version"), std::string::npos) << runs;
        if (!c.good) continue;
        EXPECT_EQ(test::read_file(dir / "app.rbj"), test::read_file(dir / "alone.o"));
        const std::string record = test::read_file(dir / "app.rbj.d");
        EXPECT_NE(record.find(dir.string() + "/app.ico"), std::string::npos) << record;
    }
}

#endif

#ifdef _WIN32
// A windres that is a batch file runs through cmd.exe, which would act on a
// "&" in the script's name: the adapter refuses with a line, not a crash.
TEST_F(windres_adapter, says_so_when_a_batch_file_windres_is_refused_an_argument) {
    test::write_file(bin / "batchres.bat", "@exit /b 0\r\n");
    env("WINDRES", "batchres");
    test::process_result r = adapter("rc", {"a&b.rc"});
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(test::message_line(r.err).rfind("rc: cannot run batchres: cannot pass \"a&b.rc\"", 0),
              0u)
        << r.err;
}
#endif

}  // namespace
}  // namespace resweld
