/*
 * Checks that dependency rules survive the way into make text and back. Tables of cases feed
 * format_dependency_rule and parse_dependency_rules apart from each other, and the last test hands
 * the output of the first to the second. In both directions std::nullopt is the expected answer to
 * input that must be refused. A target is written raw unless the caller asks for ESCAPED or
 * MAKE_TEXT, while prerequisites get their blanks escaped.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dependency_record.h"

namespace resweld {
namespace {

// The expected line includes its final line end. std::nullopt means that the formatter must refuse
// the whole rule, since the text would read back as a different one.
struct format_case {
    const char* what;
    dependency_rule rule;
    std::optional<std::string> line;
};

TEST(dependency_record, formats_one_rule_with_blanks_escaped_in_prerequisites_only) {
    const format_case cases[] = {
        {"plain", {"hello.rbj", {"/w/hello.rc", "/w/version.h"}},
         "hello.rbj: /w/hello.rc /w/version.h\n"},
        {"target raw, as gprbuild compares it", {"my app.coff", {"/w/my app.rc"}},
         "my app.coff: /w/my\\ app.rc\n"},
        {"tab", {"a.o", {"/w/a\tb.ico"}}, "a.o: /w/a\\\tb.ico\n"},
        {"Windows names", {"C:\\w\\a.rbj", {"C:\\w\\a.rc", "C:\\Program Files\\i.ico"}},
         "C:\\w\\a.rbj: C:\\w\\a.rc C:\\Program\\ Files\\i.ico\n"},
        {"no prerequisites", {"a.o", {}}, "a.o:\n"},
        {"line break in a prerequisite", {"a.o", {"/w/a\nb"}}, std::nullopt},
        {"carriage return in the target", {"a\r.o", {"/w/a"}}, std::nullopt},
        {"empty prerequisite", {"a.o", {""}}, std::nullopt},
        {"empty target", {"", {"/w/a"}}, std::nullopt},
        {"target that would end early", {"a: b.o", {"/w/a"}}, std::nullopt},
        {"prerequisite ending in a backslash", {"a.o", {"C:\\w\\"}}, std::nullopt},
        {"target that would lose an escape", {"a\\ b.o", {"/w/a"}}, std::nullopt},
        {"target that would be trimmed", {" a.o", {"/w/a"}}, std::nullopt},
    };
    for (const format_case& c : cases) {
        EXPECT_EQ(format_dependency_rule(c.rule), c.line) << c.what;
    }
}

TEST(dependency_record, writes_the_target_as_it_stands_escaped_or_as_make_text) {
    const struct {
        const char* what;
        std::string target;
        target_writing writing;
        std::optional<std::string> line;
    } cases[] = {
        {"escaped", "my $app#1.o", target_writing::ESCAPED, "my\\ $$app\\#1.o: /w/a\n"},
        {"escaped, a backslash before a blank", "a\\ b.o", target_writing::ESCAPED,
         "a\\\\\\ b.o: /w/a\n"},
        {"escaped, a blank first", " a.o", target_writing::ESCAPED, "\\ a.o: /w/a\n"},
        {"escaped, ending in a backslash", "a\\", target_writing::ESCAPED, std::nullopt},
        {"escaped, ending in a colon", "a:", target_writing::ESCAPED, std::nullopt},
        {"make text, two targets", "a.o my\\ b.o", target_writing::MAKE_TEXT,
         "a.o my\\ b.o: /w/a\n"},
        {"make text with a line break", "a\nb", target_writing::MAKE_TEXT, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_dependency_rule({c.target, {"/w/a"}}, c.writing), c.line) << c.what;
        // The reason must be empty exactly when the formatter writes a line, so the two functions
        // cannot drift apart on what they accept.
        EXPECT_EQ(why_not_in_a_rule(c.target, true, c.writing).empty(), c.line.has_value())
            << c.what;
        if (c.line && c.writing == target_writing::ESCAPED) {
            const std::vector<dependency_rule> read{{c.target, {"/w/a"}}};
            EXPECT_EQ(parse_dependency_rules(*c.line), read) << c.what;
        }
    }
    // The second argument is true for a target and false for a prerequisite. With no third
    // argument the target is judged as a raw one, so the "#" refused here is accepted under
    // ESCAPED above.
    EXPECT_EQ(why_not_in_a_rule("/w/a\\", false), "ends in a backslash");
    EXPECT_EQ(why_not_in_a_rule("a.o", true), "");
    EXPECT_EQ(why_not_in_a_rule("a#b.o", true), "holds a \"#\"");
}

TEST(dependency_record, quotes_a_name_as_gcc_quotes_a_target) {
    const std::pair<std::string, std::string> cases[] = {
        {"my $app.o", "my\\ $$app.o"},
        {"a\tb#c", "a\\\tb\\#c"},
        {"a\\ b", "a\\\\\\ b"},
        {"C:\\w\\a.o", "C:\\w\\a.o"},
    };
    for (const auto& [name, quoted] : cases) EXPECT_EQ(quoted_for_make(name), quoted) << name;
}

// An empty vector is a success that found no rules; std::nullopt rejects the whole text, even
// where the lines before the bad one were good rules.
struct parse_case {
    const char* what;
    std::string text;
    std::optional<std::vector<dependency_rule>> rules;
};

// The colon of a drive letter does not end the target, since no blank follows it; for the same
// reason "a.o:a.rc" is no rule. A backslash counts as an escape before a blank, a tab or "#", and
// as a continuation before a line end; elsewhere it is part of the name, so \\srv\x.ico keeps both
// of its leading ones.
TEST(dependency_record, parses_what_make_and_gcc_write) {
    using rules = std::vector<dependency_rule>;
    const parse_case cases[] = {
        {"one rule", "a.o: /w/a.rc /w/b.h\n", rules{{"a.o", {"/w/a.rc", "/w/b.h"}}}},
        {"no final line end", "a.o: x", rules{{"a.o", {"x"}}}},
        {"continuations, as gcc -MMD writes them",
         "a.o: a.rc \\\n  inc/b.h \\\n c.h\n", rules{{"a.o", {"a.rc", "inc/b.h", "c.h"}}}},
        {"CR LF and continuations", "a.o: a.rc \\\r\n b.h\r\n", rules{{"a.o", {"a.rc", "b.h"}}}},
        {"phony rules after the first", "a.o: a.rc b.h\n\nb.h:\n",
         rules{{"a.o", {"a.rc", "b.h"}}, {"b.h", {}}}},
        {"escaped blanks, tab and #", "a.o: my\\ res/a\\ b.rc x\\\ty \\#1.h\n",
         rules{{"a.o", {"my res/a b.rc", "x\ty", "#1.h"}}}},
        {"target with blanks, raw", "my app.coff: /w/x\n", rules{{"my app.coff", {"/w/x"}}}},
        {"escaped blank in the target", "my\\ app.coff: /w/x\n", rules{{"my app.coff", {"/w/x"}}}},
        {"drive letters and backslashes", "C:\\o\\a.rbj: C:\\w\\a.rc \\\\srv\\x.ico\n",
         rules{{"C:\\o\\a.rbj", {"C:\\w\\a.rc", "\\\\srv\\x.ico"}}}},
        {"blank lines only", "\n  \n\t\n", rules{}},
        {"empty", "", rules{}},
        {"a line that is no rule", "a.o: a.rc\njunk\n", std::nullopt},
        {"no colon at all", "a.o a.rc\n", std::nullopt},
        {"colon not followed by a blank", "a.o:a.rc\n", std::nullopt},
        {"empty target", ": a.rc\n", std::nullopt},
        {"lone carriage return", "a.o: a.rc\rb.h\n", std::nullopt},
        {"continuation at the end of the text", "a.o: a.rc \\", std::nullopt},
    };
    for (const parse_case& c : cases) {
        EXPECT_EQ(parse_dependency_rules(c.text), c.rules) << c.what;
    }
}

TEST(dependency_record, reads_back_what_it_writes) {
    const dependency_rule rules[] = {
        {"hello.rbj", {"/w/hello.rc", "/w/my res/a  b.h", "/w/#x$y.ico", "/w/a\\ b"}},
        {"my app.coff", {"C:\\Program Files\\x.ico", "\\\\server\\share\\y.bin"}},
        {"C:\\o\\a.rbj", {}},
    };
    for (const dependency_rule& rule : rules) {
        const std::optional<std::string> line = format_dependency_rule(rule);
        // Ends the test on a refusal, because the next line dereferences the optional.
        ASSERT_TRUE(line) << rule.target;
        EXPECT_EQ(parse_dependency_rules(*line), std::vector<dependency_rule>{rule}) << *line;
    }
}

}  // namespace
}  // namespace resweld
