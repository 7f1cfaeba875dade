/*
 * Checks the keyword table and the lookups built on it. The first test takes its expected meanings
 * from the table itself, after table_fault has looked it over; the others use texts that are not
 * in the table and small tables made with a fault. find_word and rc_meaning must ignore case,
 * while windres_meaning must not.
 */
#include <string>

#include <gtest/gtest.h>

#include "fold.h"
#include "resource_language.h"

namespace resweld::resource_language {
namespace {

TEST(resource_language_table, is_sound_and_every_word_is_found_in_any_case) {
    const std::vector<word>& table = words();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table_fault(table.data(), table.size()), nullptr);
    for (const word& w : table) {
        SCOPED_TRACE(std::string(w.name));
        std::string lower(w.name);
        for (char& c : lower) c = fold_byte(c);
        // Compares addresses, so the lookup has to return the table's own entry and not a copy. A
        // word entered twice would fail here as well, since one lookup cannot return both rows.
        EXPECT_EQ(find_word(w.name), &w);
        EXPECT_EQ(find_word(lower), &w);
        EXPECT_EQ(windres_meaning(w.name), w.windres);
        // windres knows its keywords in capitals only; rc in any case.
        EXPECT_EQ(windres_meaning(lower), meaning::NAME);
        EXPECT_EQ(rc_meaning(lower), w.rc);
    }
}

// The row with an accented letter starts with a byte above 0x7F, which is negative where char is
// signed and must not become an index as it is. Its literal is in two parts because D is a hex
// digit and would be taken into the \x89 escape.
TEST(resource_language_table, words_it_cannot_hold_are_names) {
    // Longer than any word, and words that start with what no word does:
    // none reaches past the index.
    for (const char* text : {"VERSIONINFOVERSI", "MESSAGETABLEMESSAGETABLE", "_ICON", "1ICON",
                             "\xc3\x89" "DIT", "@", "~", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(find_word(text), nullptr);
        EXPECT_EQ(rc_meaning(text), meaning::NAME);
    }
}

TEST(resource_language_table, the_check_names_each_fault) {
    constexpr meaning N = meaning::NAME;
    // A row without fault that comes first in each table below, so that the second row alone is to
    // blame. Entered again as the second row, it is the case of the repeated word.
    const word icon{"ICON", meaning::FILE_TYPE, meaning::FILE_TYPE, 0, false, {}};
    struct fault_case {
        const char* fault;
        word row;
    };
    // A new row should break a single rule, since table_fault returns one text per call. VERSION
    // is at fault for being an OPTION with 0 arguments, PURE for being a MEMORY_OPTION with 1.
    const fault_case cases[] = {
        {"a word that does not start with a capital letter", {"icon", N, N, 0, false, {}}},
        {"a word that does not start with a capital letter", {"_ICON", N, N, 0, false, {}}},
        {"a word that does not start with a capital letter", {"", N, N, 0, false, {}}},
        {"a word with a character other than a capital, a digit or \"_\"",
         {"ICON-2", N, N, 0, false, {}}},
        {"a word that stands twice", icon},
        {"arguments for a word that is no option, or none for an option",
         {"VERSION", meaning::OPTION, meaning::OPTION, 0, false, {}}},
        {"arguments for a word that is no option, or none for an option",
         {"PURE", meaning::MEMORY_OPTION, meaning::MEMORY_OPTION, 1, false, {}}},
        {"a numbered type's name that is a keyword",
         {"RT_ICON", meaning::FILE_TYPE, meaning::FILE_TYPE, 0, true, {}}},
        {"a word the compilers read differently without a why, or alike with one",
         {"SHARED", N, meaning::MEMORY_OPTION, 0, false, {}}},
        {"a word the compilers read differently without a why, or alike with one",
         {"BEGIN", meaning::OPEN, meaning::OPEN, 0, false, "no reason"}},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(std::string(c.row.name));
        const word rows[] = {icon, c.row};
        const char* fault = table_fault(rows, 2);
        ASSERT_NE(fault, nullptr);
        EXPECT_STREQ(fault, c.fault);
    }
    // A sixteen-letter word is no fault: the index is as long as the
    // longest word.
    const word rows[] = {icon, {"ABCDEFGHIJKLMNOP", N, N, 0, false, {}}};
    EXPECT_EQ(table_fault(rows, 2), nullptr);
}

}  // namespace
}  // namespace resweld::resource_language
