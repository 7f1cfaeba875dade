// The adapter and resweld under a real Windows-hosted GNU windres
// (windres.exe, built from binutils by scripts/windres-exe), installed
// where a Windows user may install them. windres runs its preprocessor
// through cmd.exe, whose quote rules decide whether the adapter is started
// at all; here that is wine's cmd.exe. A small preprocessor stands in for
// gcc (tests/double/cpp_double.c), beside windres.exe, where windres alone
// and the adapter both look for it. Each compile is held against
// windres.exe alone: the same status, the same object, and a record that
// names exactly the files the compile read.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"

namespace resweld {
namespace {

namespace fs = test::fs;

// A valid 16x16 icon of one colour, `shade` its pixels' byte.
std::string icon_bytes(char shade) {
    std::string header("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14);
    const std::uint32_t bitmap_size = 40 + 16 * 16 * 4 + 16 * 4;
    for (int i = 0; i < 4; ++i) header += static_cast<char>((bitmap_size >> (8 * i)) & 0xff);
    header += std::string("\x16\0\0\0", 4);
    std::string info("\x28\0\0\0\x10\0\0\0\x20\0\0\0\1\0\x20\0", 16);
    info += std::string(24, '\0');
    return header + info + std::string(16 * 16 * 4, shade) + std::string(16 * 4, '\0');
}

const std::string manifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"/>\n";

// "%5C" and the like back to their bytes.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

class windres_exe : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        tools = dir / "tools";
        fs::create_directory(tools);
        fs::copy_file(RESWELD_WINDRES_EXE, tools / "windres.exe");
        fs::copy_file(RESWELD_CPP_DOUBLE, tools / "gcc.exe");
        env("WINDRES", utf8(tools / "windres.exe"));
        test::write_file(dir / "app.ico", icon_bytes('\x40'));
        test::write_file(dir / "app.manifest", manifest);
    }

    void TearDown() override {
        std::error_code ignored;
        for (const fs::path& root : installed) fs::remove_all(root, ignored);
        sandbox::TearDown();
    }

    // Installs the adapter under its names and resweld in `root`\bin (UTF-8),
    // a directory of this test's own, and returns that bin directory.
    fs::path install(const std::string& root_utf8) {
        const fs::path root = fs::u8path(root_utf8);
        std::error_code ignored;
        fs::remove_all(root, ignored);
        const fs::path where = root / "bin";
        fs::create_directories(where);
        installed.push_back(root);
        for (const char* name : {"rc.exe", "rcl.exe", "res2coff.exe", "resweld-windres.exe"}) {
            fs::copy_file(RESWELD_WINDRES_ADAPTER, where / name);
        }
        fs::copy_file(RESWELD_TOOL, where / "resweld.exe");
        return where;
    }

    // A script at `name` (UTF-8, from the sandbox) with a header beside it,
    // an icon and a manifest: the files its compile reads, by absolute name.
    std::vector<std::string> place_script(const std::string& name,
                                          const std::string& extra = "") {
        const fs::path script = (dir / fs::u8path(name)).make_preferred();
        fs::create_directories(script.parent_path());
        test::write_file(script, "#include \"app.h\"\n" + extra +
                                     "1 ICON \"app.ico\"\n1 24 \"app.manifest\"\n");
        test::write_file(script.parent_path() / "app.h",
                         "STRINGTABLE\nBEGIN\n  1, \"" + name + "\"\nEND\n");
        return {utf8(script), utf8(script.parent_path() / "app.h"), utf8(dir / "app.ico"),
                utf8(dir / "app.manifest")};
    }

    test::process_result alone(const std::vector<std::string>& args) const {
        return test::run_process(tools / "windres.exe", args, dir);
    }

    // The files the record beside `output` says the compile read, sorted.
    static std::vector<std::string> recorded(const fs::path& output) {
        std::vector<std::string> inputs;
        std::istringstream text(test::read_file(fs::u8path(utf8(output) + ".d")));
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("# input ", 0) != 0) continue;
            inputs.push_back(percent_decoded(line.substr(line.rfind(' ') + 1)));
        }
        std::sort(inputs.begin(), inputs.end());
        return inputs;
    }

    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    // Compiles each script with rcl from `bin` and with windres.exe alone:
    // the same object, and a record of exactly the files read.
    void compile_each_as_alone(const fs::path& bin) {
        const std::string absolute = utf8(dir / "my res" / "hello.rc");
        for (const std::string& script :
             {std::string("app.rc"), std::string("my app.rc"), std::string("a&b 100%.rc"),
              std::string("(x) app.rc"), std::string("caf\xc3\xa9 (1).rc"), absolute}) {
            SCOPED_TRACE(script);
            const std::string relative =
                script == absolute ? std::string("my res/hello.rc") : script;
            const std::vector<std::string> read = place_script(relative);
            const test::process_result ref = alone({"-i", script, "-O", "coff", "-o", "alone.o"});
            ASSERT_EQ(ref.status, 0) << ref.err;
            const test::process_result r =
                test::run_process(bin / "rcl.exe", {"-i", script, "-o", "app.rbj"}, dir);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(test::read_file(dir / "app.rbj"), test::read_file(dir / "alone.o"));
            EXPECT_EQ(recorded(dir / "app.rbj"), sorted(read));
            fs::remove(dir / "app.rbj");
            fs::remove(dir / "app.rbj.d");
        }
    }

    fs::path tools;
    std::vector<fs::path> installed;
};

std::string test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The install directories a Windows user may choose, each with every script
// shape. A blank and one of &<>()@^| in the directory, or a script whose
// name windres quotes beside a directory in quotes, once made cmd.exe drop
// the quotes, and every compile failed.
TEST_F(windres_exe, compiles_as_windres_alone_from_a_plain_directory) {
    compile_each_as_alone(install("C:\\rw-" + test_name()));
}

TEST_F(windres_exe, compiles_as_windres_alone_from_program_files) {
    compile_each_as_alone(install("C:\\Program Files\\resweld-" + test_name()));
}

TEST_F(windres_exe, compiles_as_windres_alone_from_program_files_x86) {
    compile_each_as_alone(install("C:\\Program Files (x86)\\resweld-" + test_name()));
}

TEST_F(windres_exe, compiles_as_windres_alone_from_a_user_profile_with_a_blank_and_accents) {
    compile_each_as_alone(
        install("C:\\users\\J\xc3\xb6rg D\xc5\x93\\AppData\\Local\\resweld-" + test_name()));
}

// R: is mapped to a directory of the build by the fixture that sets this
// suite up, as a second disk would be.
TEST_F(windres_exe, compiles_as_windres_alone_from_another_drive) {
    compile_each_as_alone(install("R:\\tools (64)\\resweld-" + test_name()));
}

// Seen under wine only: cmd.exe also splits an unquoted name at , ; and =.
TEST_F(windres_exe, compiles_as_windres_alone_from_a_directory_with_a_comma_and_equals) {
    compile_each_as_alone(install("C:\\rw=1,2;3-" + test_name()));
}

// Where no line reaches the adapter, windres compiles alone: its status,
// its object, no depfile, and one line that says why.
TEST_F(windres_exe, compiles_alone_and_says_so_where_no_line_reaches_the_adapter) {
    place_script("my app.rc");
    struct {
        std::string root;
        std::vector<std::string> options;
    } const cases[] = {
        // A quote in a value beside a directory cmd.exe breaks: windres's
        // own split would hand it on otherwise than cmd.exe.
        {"C:\\Program Files (x86)\\resweld-" + test_name(), {"-DNAME=\"a\""}},
        // Omega, outside code page 1252, in which windres takes its
        // arguments.
        {"C:\\users\\\xce\xa9mega\\resweld-" + test_name(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        const fs::path bin = install(c.root);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-i", "my app.rc", "-o", "alone.o"});
        const test::process_result ref = alone(args);
        ASSERT_EQ(ref.status, 0) << ref.err;
        args.back() = "app.o";
        args.insert(args.begin(), "--depfile=app.d");
        const test::process_result r = test::run_process(bin / "resweld-windres.exe", args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "resweld-windres: no dependency record for my app.rc: windres cannot run "
                         "the adapter as its preprocessor from \"" +
                             utf8(bin / "resweld-windres.exe") + "\"\r\n");
        EXPECT_EQ(test::read_file(dir / "app.o"), test::read_file(dir / "alone.o"));
        EXPECT_FALSE(fs::exists(dir / "app.d"));
    }
}

// The driver form with -I directories, from a directory where windres is
// told to start the adapter without cmd.exe: windres hands them on, the
// preprocessor finds <inc.h> there, and the depfile names it. A directory
// with a blank or a parenthesis reaches no preprocessor whole (windres
// writes a backslash before each), and the compile fails as alone.
TEST_F(windres_exe, the_driver_form_with_include_directories_compiles_as_windres_alone) {
    const fs::path bin = install("C:\\Program Files (x86)\\resweld-" + test_name());
    place_script("my app.rc", "#include <inc.h>\n");
    for (const char* sub : {"include", "inc (1)"}) {
        fs::create_directories(dir / sub);
        test::write_file(dir / sub / "inc.h", "2 24 \"app.manifest\"\n");
    }
    for (const std::string& include :
         {utf8(dir / "include"), std::string("include"), std::string("inc (1)")}) {
        SCOPED_TRACE(include);
        const test::process_result ref =
            alone({"-I", include, "-i", "my app.rc", "-o", "alone.o"});
        const test::process_result r = test::run_process(
            bin / "resweld-windres.exe",
            {"--depfile=app.d", "-I", include, "-i", "my app.rc", "-o", "app.o"}, dir);
        EXPECT_EQ(r.status, ref.status) << r.err;
        if (include == "inc (1)") {
            EXPECT_NE(ref.status, 0);
            continue;
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(test::read_file(dir / "app.o"), test::read_file(dir / "alone.o"));
        const std::string depfile = test::read_file(dir / "app.d");
        for (const fs::path& file : {dir / "include" / "inc.h", dir / "app.h"}) {
            EXPECT_NE(depfile.find(utf8(file)), std::string::npos) << depfile;
        }
    }
}

// A failed compile: windres alone's status and its messages.
TEST_F(windres_exe, a_failed_compile_ends_as_windres_alone_with_its_message) {
    for (const std::string& root : {"C:\\rw-" + test_name(),
                                    "C:\\Program Files (x86)\\resweld-" + test_name()}) {
        const fs::path bin = install(root);
        struct {
            const char* script;
            const char* text;
        } const cases[] = {
            {"no icon.rc", "1 ICON \"missing.ico\"\n"},
            {"no header.rc", "#include \"missing.h\"\n1 ICON \"app.ico\"\n"},
            {"bad.rc", "1 ICON\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(root + " " + c.script);
            test::write_file(dir / c.script, c.text);
            const test::process_result ref =
                alone({"-i", c.script, "-O", "coff", "-o", "alone.o"});
            ASSERT_NE(ref.status, 0);
            const test::process_result r =
                test::run_process(bin / "rcl.exe", {"-i", c.script, "-o", "app.rbj"}, dir);
            EXPECT_EQ(r.status, ref.status);
            EXPECT_FALSE(fs::exists(dir / "app.rbj"));
            EXPECT_FALSE(fs::exists(dir / "app.rbj.d"));
            // The preprocessor's message, and windres's own; windres told to
            // start the adapter without cmd.exe names its failure in other
            // words than "preprocessing failed".
            const std::string first = ref.err.substr(0, ref.err.find('\n') + 1);
            EXPECT_EQ(r.err.substr(0, first.size()), first);
            if (root.find('(') == std::string::npos) {
                EXPECT_EQ(r.err, ref.err);
            }
        }
    }
}

// resweld links, each resource chain through the adapter in Program Files
// (x86), the script in a directory with a blank: compiles, relinks nothing
// new with nothing changed, and follows an icon change, the object as
// windres alone's each time.
TEST_F(windres_exe, links_through_resweld_follow_an_icon_change) {
    install_double("gnatlink");
    env("DOUBLE_NOWRITE_gnatlink", "1");
    test::write_file(dir / "hello.ali", "U hello%b\thello.adb\n");
    const std::string binder = "pragma Linker_Options (\"my res/hello.rc\");\n";
    place_script("my res/hello.rc");
    const fs::path files = install("C:\\Program Files\\resweld-" + test_name());
    const fs::path x86 = install("C:\\Program Files (x86)\\resweld-" + test_name());
    for (const auto& [bin, chain] : {std::pair{files, "--RCL"}, std::pair{files, "--RC"},
                                     std::pair{x86, "--RCL"}, std::pair{x86, "--RC"}}) {
        SCOPED_TRACE(utf8(bin) + " " + chain);
        env("PATH", utf8(bin) + ";" + utf8(this->bin));
        test::write_file(dir / "b~hello.adb", binder);
        std::error_code ignored;
        fs::remove(dir / "my res" / "hello.rbj", ignored);
        fs::remove(dir / "my res" / "hello.res", ignored);
        test::write_file(dir / "app.ico", icon_bytes('\x40'));
        const auto link = [&](const char* shade_seen) {
            SCOPED_TRACE(shade_seen);
            const test::process_result r = test::run_process(
                bin / "resweld.exe", {"hello.ali", chain}, dir);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(test::read_file(dir / "b~hello.adb"),
                      "pragma Linker_Options (\"my res/hello.rbj\");\n");
            const test::process_result ref =
                alone({"-i", "my res/hello.rc", "-O", "coff", "-o", "alone.o"});
            EXPECT_EQ(ref.status, 0) << ref.err;
            EXPECT_EQ(test::read_file(dir / "my res" / "hello.rbj"),
                      test::read_file(dir / "alone.o"));
            return r.out;
        };
        // resweld shows each command it runs.
        const std::string step = std::string(chain) == "--RC" ? "rc " : "rcl ";
        std::string out = link("first");
        EXPECT_EQ(out.rfind(step, 0), 0u) << out;
        test::write_file(dir / "b~hello.adb", binder);
        out = link("nothing changed");
        EXPECT_EQ(out.rfind("gnatlink ", 0), 0u) << out;
        test::let_the_clock_pass(dir);
        test::write_file(dir / "app.ico", icon_bytes('\x7f'));
        test::write_file(dir / "b~hello.adb", binder);
        out = link("icon changed");
        EXPECT_EQ(out.rfind(step, 0), 0u) << out;
    }
}

}  // namespace
}  // namespace resweld
