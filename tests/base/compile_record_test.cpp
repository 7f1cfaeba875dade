/*
 * Checks the text form of a compile record and the rules built on it. The tests start from the
 * sample that plain() builds, change a few fields in a copy, and then compare the exact text, the
 * record read back, or a refusal that shows as std::nullopt. format_compile_record and
 * parse_compile_record are tested as a pair: what the first writes the second must read back as an
 * equal record, while a text that departs from the form gives no record at all. Further tests
 * cover moving a record to another tree, ordering times, matching names without regard to case,
 * and how GNU make itself reads the text.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compile_record.h"
#include "platform.h"
#include "support/support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace resweld {
namespace {

// The default state has a different number in each of its five fields, so two fields swapped in
// writing or reading would show. They stand in the text in this order, first the size, then signed
// times, then two more numbers. A digest of std::nullopt is written as the word "unknown".
recorded_file file(const std::string& name, std::optional<std::uint64_t> digest,
                   file_state state = {12, 1700000000123456789, 1700000001987654321, 2049, 77}) {
    return {name, digest, state};
}

// The baseline holds both forms of each optional part: an input with a digest and one without, a
// listing with a name found and one with none. The origin is left at its default, which counts as
// exact. The expected text in the make rule test spells out these values, so a change here must be
// made there too.
compile_record plain() {
    return {"hello.rbj",
            "/w/hello.rc",
            file("/w/hello.rbj", 0x0123456789ABCDEFULL),
            {file("/w/hello.rc", 0xFEDCBA9876543210ULL), file("/w/version.h", std::nullopt)},
            {"/w/res/app.bin"},
            {{"/w", "Hello.ico", {"hello.ico"}}, {"/w/res", "Hello.ico", {}}}};
}

// Every byte but NUL, which no file system allows in a name.
std::string every_byte() {
    // The counter is an int because an unsigned char could not reach 256 and the loop would not
    // end. The result includes the line break, the blank, '#', '%', the backslash and the bytes
    // above 127. The prefix is three characters long, which is why callers take substr(3) to get
    // the bare bytes.
    std::string name = "/w/";
    for (int b = 1; b < 256; ++b) name += static_cast<char>(b);
    return name;
}

// Equality of the whole record is the test, so a field that is lost or altered on the way through
// the text fails it, whichever one it is.
TEST(compile_record, reads_back_what_it_writes) {
    compile_record no_inputs = plain();
    // With these three lists empty, the text still needs its script and output lines, and the
    // lists must come back empty.
    no_inputs.inputs.clear();
    no_inputs.passed_over.clear();
    no_inputs.listings.clear();
    compile_record listings_only = plain();
    listings_only.passed_over.clear();
    compile_record odd_state = plain();
    // These are the ends of the ranges: the first and fourth fields are unsigned 64-bit, the two
    // times signed. A reader that went through a signed or narrower type would lose them.
    odd_state.inputs[0].state = {UINT64_MAX, INT64_MIN, -1, UINT64_MAX, 0};
    compile_record odd_names = plain();
    // The make rule cannot carry a line break; the comment part can.
    odd_names.script = "/w/a\nb.rc";
    odd_names.output.name = "C:\\w\\100%.rbj";
    // The last name has a literal percent sign. It must be written as /w/%2541, since /w/%41 left
    // as it is would look like an escape for "A".
    odd_names.passed_over = {every_byte(), "/w/a b", "/w/x\\", "/w/%41"};
    compile_record scanned = plain();
    scanned.origin = record_origin::SCAN;
    compile_record scanned_rc = plain();
    scanned_rc.origin = record_origin::SCAN_RC;
    compile_record scanned_exact = plain();
    scanned_exact.origin = record_origin::SCAN;
    scanned_exact.scan_saw_everything = true;
    odd_names.listings = {{every_byte(), "a B", {"A b", "a b", every_byte().substr(3)}}};
    compile_record windows = plain();
    windows.target = "C:\\o\\hello.rbj";
    // A digest of 0 is a known digest and must not turn into "unknown"; it is written as sixteen
    // zeros.
    windows.inputs = {file("C:\\Program Files\\w\\hello.rc", 0),
                      file("\\\\srv\\share$\\a.ico", 1)};
    // The braces copy the records into the list, so they must be complete before this point. The
    // ASSERT in the body guards the dereference after it.
    for (const compile_record& record :
         {plain(), no_inputs, listings_only, odd_state, odd_names, scanned, scanned_rc,
          scanned_exact, windows}) {
        const std::optional<std::string> text = format_compile_record(record);
        ASSERT_TRUE(text) << record.target;
        EXPECT_EQ(parse_compile_record(*text), record) << *text;
    }
}

// Exact: a compile's, or the scan's where it saw every file; an older
// record of the scan's, which has no mark, never is.
TEST(compile_record, is_exact_when_a_compile_or_a_scan_that_saw_everything_wrote_it) {
    compile_record record = plain();
    EXPECT_TRUE(record.exact());
    record.origin = record_origin::SCAN;
    EXPECT_FALSE(record.exact());
    // Taken before the flag is set, so the two texts come from records that differ in that flag
    // alone. The mark is then "scan" or "scan exact", and the reader must recover the difference
    // from it.
    const std::optional<std::string> older = format_compile_record(record);
    ASSERT_TRUE(older);
    EXPECT_NE(older->find("\n# origin scan\n"), std::string::npos);
    record.scan_saw_everything = true;
    EXPECT_TRUE(record.exact());
    const std::optional<std::string> text = format_compile_record(record);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\n# origin scan exact\n"), std::string::npos);
    EXPECT_TRUE(parse_compile_record(*text)->exact());
    EXPECT_FALSE(parse_compile_record(*older)->exact());
}

// Not older than the object, to the finest time kept, is unknown: a tie
// too, which the grain of the time rules cannot order.
TEST(compile_record, an_input_not_older_than_its_object_may_postdate_it) {
    // The input's time comes first, the object's second. Of 99, 100 and 101 against 100, the
    // strictly older input alone is known to precede the object.
    EXPECT_FALSE(may_postdate(99, 100));
    EXPECT_TRUE(may_postdate(100, 100));
    EXPECT_TRUE(may_postdate(101, 100));
}

// The move is worked out from the recorded output name and the new one, by the tail they share. In
// the first case that is /res/hello.rbj, so /home/me/proj becomes /tmp/proj2. In the second it is
// /proj/res/hello.rbj, so /home/me becomes /srv/b. Names under the replaced directory follow it,
// and others keep their place.
TEST(compile_record, a_record_of_another_tree_is_read_as_this_ones) {
    compile_record record = plain();
    record.script = "/home/me/proj/res/hello.rc";
    record.output.name = "/home/me/proj/res/hello.rbj";
    record.inputs = {file("/home/me/proj/res/hello.rc", 0), file("/home/me/proj/inc/v.h", 1),
                     file("/usr/share/mingw-w64/include/windows.h", 2)};
    record.passed_over = {"/home/me/proj/res/a.ico", "/usr/include/a.ico"};
    // The first directory is the project's top itself, with nothing after it. In the first case it
    // equals the whole replaced prefix, so a match that required a following separator would miss
    // it.
    record.listings = {{"/home/me/proj", "Res", {"res"}}, {"/home/me/proj/res", "A.ico", {}}};
    struct {
        const char* output;
        const char* top;
    } cases[] = {
        // Copied under another name: the project's top moves.
        {"/tmp/proj2/res/hello.rbj", "/tmp/proj2"},
        // Moved with its name: the directory above it moves.
        {"/srv/b/proj/res/hello.rbj", "/srv/b/proj"},
    };
    for (const auto& c : cases) {
        const compile_record moved = rebased(record, c.output);
        const std::string top = c.top;
        EXPECT_EQ(moved.output.name, c.output);
        EXPECT_EQ(moved.script, top + "/res/hello.rc");
        EXPECT_EQ(moved.inputs[1].name, top + "/inc/v.h");
        // Outside the tree: as it was.
        EXPECT_EQ(moved.inputs[2].name, "/usr/share/mingw-w64/include/windows.h");
        EXPECT_EQ(moved.passed_over, (std::vector<std::string>{top + "/res/a.ico", "/usr/include/a.ico"}));
        EXPECT_EQ(moved.listings[0].directory, top);
        EXPECT_EQ(moved.listings[1].directory, top + "/res");
        // The digests and states stay: the bytes decide.
        EXPECT_EQ(moved.inputs[1].digest, record.inputs[1].digest);
    }
    // The same tree, or an output of another name: unchanged.
    EXPECT_EQ(rebased(record, "/home/me/proj/res/hello.rbj"), record);
    // The last components differ, hello.rbj against other.rbj, so there is no shared tail to tell
    // which directory moved.
    EXPECT_EQ(rebased(record, "/tmp/proj2/res/other.rbj"), record);
    // Windows names, either separator.
    compile_record windows = plain();
    // The shared tail is \hello.rbj, so C:\w becomes D:\x and the separators in the moved name
    // stay backslashes.
    windows.output.name = "C:\\w\\hello.rbj";
    windows.inputs = {file("C:\\w\\hello.ico", 0)};
    EXPECT_EQ(rebased(windows, "D:\\x\\hello.rbj").inputs[0].name, "D:\\x\\hello.ico");
}

TEST(compile_record, writes_the_make_rule_first_then_comment_lines) {
    // The make rule names the target and the inputs, not the passed-over places or the listings.
    // Digests are sixteen small hex digits with leading zeros. Names come last on their lines, and
    // a listing that found nothing ends after its part.
    EXPECT_EQ(format_compile_record(plain()),
              "hello.rbj: /w/hello.rc /w/version.h\n"
              "# resweld compile record 2\n"
              "# script /w/hello.rc\n"
              "# output 0123456789abcdef 12 1700000000123456789 1700000001987654321 2049 77 "
              "/w/hello.rbj\n"
              "# input fedcba9876543210 12 1700000000123456789 1700000001987654321 2049 77 "
              "/w/hello.rc\n"
              "# input unknown 12 1700000000123456789 1700000001987654321 2049 77 /w/version.h\n"
              "# passed-over /w/res/app.bin\n"
              "# listing /w Hello.ico hello.ico\n"
              "# listing /w/res Hello.ico\n");
    compile_record encoded = plain();
    // The empty braces give a state of zeros. In the name the blank becomes %20, '#' %23, '%' %25
    // and the backslash %5C, while slashes, letters, digits and dots stay. The escapes use
    // capitals, unlike the digests.
    encoded.inputs = {file("/w/my res/#1%\\.h", 0, {})};
    encoded.passed_over.clear();
    const std::optional<std::string> text = format_compile_record(encoded);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("# input 0000000000000000 0 0 0 0 0 /w/my%20res/%231%25%5C.h\n"),
              std::string::npos)
        << *text;
    // The scan's mark right after the header, and nowhere in the make rule.
    compile_record scanned = plain();
    scanned.origin = record_origin::SCAN;
    EXPECT_EQ(format_compile_record(scanned),
              "hello.rbj: /w/hello.rc /w/version.h\n"
              "# resweld compile record 2\n"
              "# origin scan\n"
              "# script /w/hello.rc\n"
              "# output 0123456789abcdef 12 1700000000123456789 1700000001987654321 2049 77 "
              "/w/hello.rbj\n"
              "# input fedcba9876543210 12 1700000000123456789 1700000001987654321 2049 77 "
              "/w/hello.rc\n"
              "# input unknown 12 1700000000123456789 1700000001987654321 2049 77 /w/version.h\n"
              "# passed-over /w/res/app.bin\n"
              "# listing /w Hello.ico hello.ico\n"
              "# listing /w/res Hello.ico\n");
}

// One name is spoiled per record, and the writer must then give no text rather than a partial one.
// The line break is refused here because an input appears in the make rule; in a script name it is
// accepted, as that stands in the comment part alone.
TEST(compile_record, cannot_be_written_without_names_the_make_rule_can_carry) {
    compile_record line_break = plain();
    line_break.inputs[1].name = "/w/a\nb.h";
    compile_record empty_input = plain();
    empty_input.inputs[1].name = "";
    compile_record empty_place = plain();
    empty_place.passed_over = {""};
    compile_record no_script = plain();
    no_script.script = "";
    compile_record no_target = plain();
    no_target.target = "";
    compile_record empty_listing = plain();
    empty_listing.listings[0].directory = "";
    compile_record empty_part = plain();
    empty_part.listings[0].part = "";
    compile_record empty_listed_name = plain();
    empty_listed_name.listings[0].names = {""};
    for (const compile_record& record :
         {line_break, empty_input, empty_place, no_script, no_target, empty_listing, empty_part,
          empty_listed_name}) {
        EXPECT_EQ(format_compile_record(record), std::nullopt);
    }
}

// The target is not repeated in the comment part, so the reader has to undo make's escaping of
// '#', '$' and blanks to get it back. The last name already has a backslash before its blank and
// must stay distinct from "a b.rbj".
TEST(compile_record, reads_back_a_target_with_what_make_escapes) {
    for (const char* target : {"#hello.rbj", "my $app.rbj", "a#b.rbj", "my app.rbj", "a\\ b.rbj"}) {
        compile_record record = plain();
        record.target = target;
        const std::optional<std::string> text = format_compile_record(record);
        ASSERT_TRUE(text) << target;
        EXPECT_EQ(parse_compile_record(*text), record) << *text;
    }
}

// The cases fix the order of the lines: make rule, format line, at most one origin mark, script,
// output, inputs, passed-over places, listings. They also hold each name to a single spelling: a
// byte that needs an escape may not stand raw, and one that needs none, such as "A" as %41, may
// not be escaped.
TEST(compile_record, reads_nothing_from_a_malformed_text) {
    const std::string good = *format_compile_record(plain());
    const std::string rule = "hello.rbj: /w/hello.rc /w/version.h\n";
    const std::string head = rule + "# resweld compile record 2\n# script /w/hello.rc\n";
    const std::string output = "# output 0123456789abcdef 1 2 3 4 5 /w/hello.rbj\n";
    // The numbers that are too large are one past the limit: 18446744073709551616 is 2^64 for the
    // unsigned size, and 9223372036854775808 is 2^63 for the signed time.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"a make rule only, as older adapters write", rule},
        {"no make rule", good.substr(rule.size())},
        {"two make rules", "x.o: y\n" + good},
        {"another format number", rule + "# resweld compile record 3\n# script /w/hello.rc\n" +
                                      output},
        {"the format before the listings", rule + "# resweld compile record 1\n# script /w/hello.rc\n" +
                                               output},
        {"a passed-over place after the listings",
         head + output + "# listing /w a.bin\n# passed-over /w/p\n"},
        {"a listing without its part", head + output + "# listing /w\n"},
        {"a listing with an empty name", head + output + "# listing /w a.bin \n"},
        {"a listing with a raw byte", head + output + "# listing /w a\\b.bin\n"},
        {"no output line", head},
        {"no script line", rule + "# resweld compile record 2\n" + output},
        {"the output twice", head + output + output},
        {"an input before the output", head + "# input unknown 1 2 3 4 5 /w/a\n" + output},
        {"an input after the passed-over places",
         head + output + "# passed-over /w/p\n# input unknown 1 2 3 4 5 /w/a\n"},
        {"an unknown line", head + output + "# hello\n"},
        {"a line of another kind", head + output + "x: y\n"},
        {"no final line end", good.substr(0, good.size() - 1)},
        {"a short digest", head + "# output 123 1 2 3 4 5 /w/o\n"},
        {"a digest in capitals", head + "# output 0123456789ABCDEF 1 2 3 4 5 /w/o\n"},
        {"a field missing", head + "# output unknown 1 2 3 4 /w/o\n"},
        {"a field too many", head + "# output unknown 1 2 3 4 5 6 /w/o\n"},
        {"two blanks", head + "# output unknown 1  2 3 4 5 /w/o\n"},
        {"a sign on a size", head + "# output unknown +1 2 3 4 5 /w/o\n"},
        {"a negative size", head + "# output unknown -1 2 3 4 5 /w/o\n"},
        {"a size too large", head + "# output unknown 18446744073709551616 2 3 4 5 /w/o\n"},
        {"a time too large", head + "# output unknown 1 9223372036854775808 3 4 5 /w/o\n"},
        {"not a number", head + "# output unknown 1 2 3x 4 5 /w/o\n"},
        {"an empty name", head + "# output unknown 1 2 3 4 5 \n"},
        {"a raw byte that is encoded", head + "# output unknown 1 2 3 4 5 /w/a\\b\n"},
        {"an escape of a byte kept as it is", head + "# output unknown 1 2 3 4 5 /w/%41\n"},
        {"an escape cut short", head + "# output unknown 1 2 3 4 5 /w/%2\n"},
        {"an escape in small letters", head + "# output unknown 1 2 3 4 5 /w/%2f\n"},
        {"an escape that is no hex", head + "# output unknown 1 2 3 4 5 /w/%G0\n"},
        {"the scan's mark twice", rule + "# resweld compile record 2\n# origin scan\n"
                                          "# origin scan\n# script /w/hello.rc\n" + output},
        {"the scan's mark after the script", head + "# origin scan\n" + output},
        {"the scan's mark and the rc chain's", rule + "# resweld compile record 2\n# origin scan\n"
                                               "# origin scan rc\n# script /w/hello.rc\n" + output},
        {"another origin", rule + "# resweld compile record 2\n# origin guess\n"
                                  "# script /w/hello.rc\n" + output},
        {"a script line with two names", rule + "# resweld compile record 2\n# script /a /b\n" +
                                             output},
    };
    // EXPECT lets the loop go on after a failure, and the label tells which text was wrongly
    // accepted.
    for (const auto& c : cases) {
        EXPECT_EQ(parse_compile_record(c.text), std::nullopt) << c.what;
    }
}

TEST(compile_record, takes_the_names_that_are_a_part_in_any_letter_case) {
    // The whole name must match, so hello.icon drops out. The result is in byte order, capitals
    // first, and not in the order given, which keeps it independent of how a directory is
    // enumerated. The two bytes tested below differ by 0x20, just as 'A' and 'a' do, so folding by
    // that bit alone would wrongly make them equal.
    EXPECT_EQ(names_in_any_case({"hello.ico", "HELLO.ICO", "hello.icon", "Hello.ico", "x"},
                                "Hello.ico"),
              (std::vector<std::string>{"HELLO.ICO", "Hello.ico", "hello.ico"}));
    // Letters A to Z only, as the look-up folds them.
    EXPECT_EQ(names_in_any_case({"\xC4.ico", "\xE4.ico"}, "\xE4.ico"),
              std::vector<std::string>{"\xE4.ico"});
    EXPECT_TRUE(names_in_any_case({}, "a").empty());
}

TEST(compile_record, reads_cr_lf_line_ends) {
    std::string text = *format_compile_record(plain());
    std::string crlf;
    for (char c : text) {
        // The carriage return goes in before its line feed, at the end of the make rule as well as
        // of the comment lines. Equality with plain() shows that none is left at the end of a
        // name.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(parse_compile_record(crlf), plain());
}

#ifndef _WIN32
// GNU make reads the record as the make rule alone: the comment part
// makes no rule, no variable and no error.
TEST(compile_record, is_read_by_gnu_make_as_its_make_rule) {
    // The shell's exit status tells whether make can be run. GTEST_SKIP returns from the test, so
    // nothing below runs without it.
    if (std::system("make --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no GNU make";
    // The process id keeps test processes running at the same time out of each other's directory.
    test::fs::path dir = test::fs::temp_directory_path() / ("resweld-make-" + std::to_string(::getpid()));
    test::fs::create_directories(dir);
    compile_record record = plain();
    record.target = "hello.rbj";
    record.inputs = {file((dir / "hello.rc").string(), 1), file((dir / "version.h").string(), 2)};
    // In a makefile a backslash at the end of a comment carries the comment on to the next line,
    // so names that end in one are tried in both kinds of line. The first 60 characters of the
    // other name cover bytes 1 to 57, among them the line break, '#', '$' and '%'.
    record.passed_over = {every_byte().substr(0, 60), "/w/ends in a backslash\\"};
    record.listings = {{"/w/ends in a backslash\\", "a\\", {"A\\"}}};
    test::write_file(dir / "hello.rbj.d", *format_compile_record(record));
    // With -p make prints the rules and variables it has read, and -n keeps it from running
    // recipes. The closing echo succeeds even when make fails, so system() returns 0 and make's
    // own status is read from the file.
    const std::string command = "cd '" + dir.string() +
                                "' && make -f hello.rbj.d -p -n hello.rbj >make.out 2>&1; echo $? >make.status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string out = test::read_file(dir / "make.out");
    EXPECT_EQ(test::read_file(dir / "make.status"), "2\n") << out;  // no rule for hello.rc
    EXPECT_NE(out.find("No rule to make target '" + (dir / "hello.rc").string() +
                       "', needed by 'hello.rbj'"),
              std::string::npos)
        << out;
    // The printed rule must hold exactly these two inputs, in this order and with nothing after
    // them.
    EXPECT_NE(out.find("\nhello.rbj: " + (dir / "hello.rc").string() + " " +
                       (dir / "version.h").string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("compile record"), std::string::npos) << out;
    EXPECT_EQ(out.find("passed-over"), std::string::npos) << out;
    EXPECT_EQ(out.find("missing separator"), std::string::npos) << out;

    // Included by a makefile, as make uses such records: the object older
    // than one of the inputs is rebuilt, and not otherwise.
    test::write_file(dir / "main.mk", "hello.rbj:\n\t@echo built\ninclude hello.rbj.d\n");
    test::write_file(dir / "hello.rc", "");
    test::write_file(dir / "version.h", "");
    test::write_file(dir / "hello.rbj", "");
    // The times are set after all the files are written, since writing a file would renew its
    // time. At first hello.rc is 10 seconds older than the object and version.h 10 seconds newer,
    // so version.h alone makes it out of date.
    test::set_stamp(dir / "hello.rbj", 1700000000);
    test::set_stamp(dir / "hello.rc", 1700000000 - 10);
    test::set_stamp(dir / "version.h", 1700000000 + 10);
    // With -q make runs nothing and answers by its status: 1 when the target needs a rebuild, 0
    // when it is up to date.
    const std::string question = "cd '" + dir.string() +
                                 "' && make -f main.mk -q hello.rbj; echo $? >make.status";
    ASSERT_EQ(std::system(question.c_str()), 0);
    EXPECT_EQ(test::read_file(dir / "make.status"), "1\n");
    // Now both inputs are older than the object. The same command runs again and overwrites
    // make.status, so the answer must change from 1 to 0.
    test::set_stamp(dir / "version.h", 1700000000 - 10);
    ASSERT_EQ(std::system(question.c_str()), 0);
    EXPECT_EQ(test::read_file(dir / "make.status"), "0\n");
    test::fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace resweld
