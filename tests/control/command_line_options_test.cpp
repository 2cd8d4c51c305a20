/*
 * Tests the option table of the command line. OptionRow splits an option's words into a letter, a
 * suffix, an index form and a long name. All rows of one letter must agree on how they name a map
 * and on the messages they refuse with. filled puts message fields into the placeholders of a
 * message.
 */
#include "control/command_line_options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace talvex;

namespace {

// The words of a row say how the parser recognises it.
TEST(OptionTable, WordsSayHowAnOptionIsRecognised) {
    // "[in]" is an optional tail that is not part of the suffix. A bracketed X right after the
    // letter gives OPTIONAL_REST, or OPTIONAL_DIGIT when a suffix follows it. A bare X after the
    // letter gives REQUIRED_REST. A leading X is itself the letter, and "--" gives a long name
    // with no letter.
    struct Case {
        const char* words;
        char letter;
        const char* suffix;
        IndexForm index;
        const char* long_name;
    } cases[] = {
        {"-B", 'B', "", IndexForm::NONE, ""},
        {"-Pbeg[in]", 'P', "beg", IndexForm::NONE, ""},
        {"-rmod[e]", 'r', "mod", IndexForm::NONE, ""},
        {"-sc", 's', "c", IndexForm::NONE, ""},
        {"-s*", 's', "*", IndexForm::NONE, ""},
        {"-A[X]", 'A', "", IndexForm::OPTIONAL_REST, ""},
        {"-R[X]step", 'R', "step", IndexForm::OPTIONAL_DIGIT, ""},
        {"-R[X]beg[in]", 'R', "beg", IndexForm::OPTIONAL_DIGIT, ""},
        {"-eX", 'e', "", IndexForm::REQUIRED_REST, ""},
        {"-Xbeg[in]", 'X', "beg", IndexForm::NONE, ""},
        {"--gs-timeout", '\0', "", IndexForm::NONE, "gs-timeout"},
    };
    for (const Case& c : cases) {
        const OptionRow row(c.words, HelpSection::MAPS, 3);
        EXPECT_EQ(row.letter, c.letter) << c.words;
        EXPECT_EQ(row.suffix, c.suffix) << c.words;
        EXPECT_EQ(row.index, c.index) << c.words;
        EXPECT_EQ(row.long_name, c.long_name) << c.words;
    }
}

// The parser takes how a letter names a map, and the code of a suffix it
// does not know, from the letter's first row: every row of a letter must
// agree. Every word is taken once, and every refusal has its message.
TEST(OptionTable, RowsAgreeAndSayWhyTheyRefuse) {
    std::map<char, const OptionRow*> first;
    std::map<std::string, int> named;
    for (const OptionRow& row : option_table()) {
        // A row of additional maps gets its own key, so the same words may appear once for each
        // kind of map.
        const std::string key = row.words + (row.maps == MapsServed::ADDITIONAL_ONLY ? " of an additional map" : "");
        EXPECT_EQ(++named[key], 1) << row.words;
        EXPECT_TRUE(!row.takes_words() || !row.error.empty()) << row.words;
        EXPECT_TRUE(row.index == IndexForm::NONE || !row.bad_index.empty()) << row.words;
        EXPECT_TRUE(row.index != IndexForm::REQUIRED_REST || !row.no_index.empty()) << row.words;
        for (const OptionValue& v : row.values) EXPECT_TRUE(static_cast<bool>(v.store)) << row.words << " " << v.name;
        if (row.letter == '\0') continue;
        // emplace keeps the first row of each letter, and every later row of that letter is
        // checked against it.
        const auto lead = first.emplace(row.letter, &row).first->second;
        EXPECT_EQ(row.index, lead->index) << row.words;
        EXPECT_EQ(row.bad_index, lead->bad_index) << row.words;
        EXPECT_TRUE(row.suffix.empty() || row.code == lead->code) << row.words;
    }
}

TEST(OptionTable, MessagesFillTheirPlaces) {
    // {X} takes the index, {word} the word, {n} the record and {k} the position. An unknown name
    // and an unclosed brace stay as written.
    MessageFields f;
    f.index = "0";
    f.word = "-sclr";
    f.record = 2;
    f.position = 3;
    EXPECT_EQ(filled("-C{X} option error\n", f), "-C0 option error\n");
    EXPECT_EQ(filled("{word} option error\n", f), "-sclr option error\n");
    EXPECT_EQ(filled("-L option error, #{n} line angle {k} missing\n", f), "-L option error, #2 line angle 3 missing\n");
    EXPECT_EQ(filled("{unknown} {X", f), "{unknown} {X");
}

}  // namespace
