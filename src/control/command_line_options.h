// The options of the command line, each declared once: the words that name
// it, its values with their kinds and ranges and the field each one sets, its
// refusals with their codes, and its entry in the help. The parser
// (command_line.cpp) reads the words by these rows and the help screen
// (help.cpp), from which the man page is made, prints them, so the two
// cannot tell different stories.
//
// How a row's words are read (the help shows them as written):
//   -B            the letter decides, whatever follows it in the word (-Bx);
//   -Pbeg[in]     a suffix: the word's text after the letter must start with
//                 "beg" (the bracketed completion is only shown); a letter
//                 with suffixed rows refuses any other suffix, and a row of
//                 it without a suffix (-s) takes the bare letter alone;
//   -s*           every other suffix of the letter;
//   -A[X], -eX    X, an additional map's index, may or must follow the
//                 letter: the rest of the word, or with a suffix after it
//                 (-R[X]beg[in]) one digit;
//   --threads     a long option; its first value may follow "=".
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/help.h"
#include "core/run_options.h"

namespace talvex {

// What the words after an option are read as.
enum class ValueKind {
    REAL,            // a finite decimal number
    ANGLE,           // a finite decimal number of degrees
    LENGTH,          // a finite decimal number of Angstrom: radii, coordinates
    WHOLE,           // a whole number: counts, sizes, modes
    COLOR,           // an index of the colour table (plot/colors.h)
    LINE_TYPE,       // one of the line types of the same file
    TEXT,            // any word: a file name, a label, a title
    NAME,            // one of a list of names (--colormap)
    NUMBER_OR_FILE,  // -c: a whole number, or a word that does not start like one
};

// The numbers a value may take, each end in or out.
struct Range {
    double low;
    double high;
    bool low_in = true;
    bool high_in = true;

    bool holds(double v) const;
    std::string text() const;  // "from 0 to 16", "above 0", ...
};

Range any_number();
Range from_to(double low, double high);
Range at_least(double low);
Range above(double low);
Range between(double low, double high);       // both ends out
Range from_below(double low, double high);    // high out

// A value as read from its word.
struct ReadValue {
    double real = 0.0;
    int whole = 0;
    std::string text;
    bool names_file = false;  // NUMBER_OR_FILE: the word is a file's name
};

// What a word's values are written into.
struct OptionTarget {
    RunOptions& options;
    const char* word;                   // the option's word as typed
    int map_index = -1;                 // the additional map it names; -1: the main map
    std::size_t record = 0;             // -E, -N, -L, -F: the record being read
    ContourSet* contour_set = nullptr;  // -C: the set its values fill

    MapOptions& map() { return map_index < 0 ? options.map : options.add_maps[static_cast<std::size_t>(map_index)]; }
};

using Store = std::function<void(OptionTarget&, const ReadValue&)>;
// Returns 0, or the code of a refusal after printing its message.
using Hook = std::function<int(OptionTarget&)>;

// Names a NAME value may take.
struct NameList {
    bool (*known)(const std::string& word);
    std::string (*listed)();  // for the refusal: "viridis, cividis, ..."
};

// One value of an option. Messages may hold {X} (the map's index, empty
// for the main map), {word} (the option as typed), {value} (the word read),
// {names} (a NAME's list), and in a record {n} (the record from 1) and {k}
// (the value from 0).
struct OptionValue {
    std::string name;  // as the help names it
    ValueKind kind;
    Range range;
    std::string outside;   // a number outside the range; empty: the option's message
    int outside_code = 0;  // its code; 0: the option's
    std::string missing;   // a record's value missing; empty: the option's message
    Store store;
    const NameList* names = nullptr;

    OptionValue& within(Range r, std::string message = "", int code = 0);
    OptionValue& out_of_range(std::string message, int code = 0);  // the range kept
    OptionValue& when_missing(std::string message);
};

OptionValue real_value(std::string name, Store store);
OptionValue angle_value(std::string name, Store store);
OptionValue length_value(std::string name, Store store);
OptionValue whole_value(std::string name, Store store);
OptionValue color_value(std::string name, Store store);
OptionValue line_type_value(std::string name, Store store);
OptionValue text_value(std::string name, Store store);
OptionValue name_value(std::string name, const NameList* names, std::string refused, Store store);

// -E, -N, -L, -F: a count, then that many records of values.
struct RecordList {
    std::string count_name;  // as the help names the count
    std::string negative;    // a count below zero
    std::string no_memory;   // a count too large to hold
    int memory_code;
    std::function<void(RunOptions&, std::size_t)> resize;  // may throw std::bad_alloc
    std::vector<OptionValue> fields;                         // each record's values
};

// How an option's word names a map.
enum class IndexForm {
    NONE,
    OPTIONAL_REST,   // -A[X]: the rest of the word, if any
    OPTIONAL_DIGIT,  // -R[X]beg: one digit, if the word has one there
    REQUIRED_REST,   // -eX
};

enum class MapsServed { BOTH, MAIN_ONLY, ADDITIONAL_ONLY };

struct OptionRow {
    // Read from the words.
    std::string words;
    char letter = '\0';     // '\0' for a long option
    std::string long_name;  // without its dashes
    std::string suffix;     // "*": any
    IndexForm index = IndexForm::NONE;

    MapsServed maps = MapsServed::BOTH;
    std::vector<OptionValue> values;
    std::optional<RecordList> records;
    std::string error;  // a value missing or not a number of its kind
    int code = 0;
    std::string bad_index;  // an index that names no additional map
    std::string no_index;   // X missing where it must be given
    Hook before;            // what the word does before its values are read
    Hook after;             // and after they are read

    HelpSection section = HelpSection::WHOLE;
    std::string usage;  // the values as the help writes them, when not their names
    std::string help;   // the entry's lines, unindented; empty: not in the help
    std::function<std::string()> shown_default;  // fills {default} in the help
    std::string note;   // printed after the entry, from the first column

    OptionRow(std::string words, HelpSection section, int code);
    OptionRow& takes(std::vector<OptionValue> v);
    OptionRow& takes_records(RecordList r);
    OptionRow& refused(std::string message);
    OptionRow& serves(MapsServed m);
    OptionRow& indexes(std::string bad, std::string missing = "");
    OptionRow& before_values(Hook h);
    OptionRow& sets(std::function<void(OptionTarget&)> f);  // before its values, never refused
    OptionRow& after_values(Hook h);
    OptionRow& shown(std::string help_text, std::string usage_text = "");
    OptionRow& with_default(std::function<std::string()> f);
    OptionRow& followed_by(std::string note_text);

    bool takes_words() const { return !values.empty() || records.has_value(); }
    // The values as the help's entry line writes them.
    std::string usage_line() const;
};

// Every option, in the help's order.
const std::vector<OptionRow>& option_table();

// Fills the placeholders of a message.
struct MessageFields {
    std::string index;  // {X}
    std::string word;   // {word}
    std::string value;  // {value}
    std::string names;  // {names}
    int record = 0;     // {n}, from 1
    int position = 0;   // {k}, from 0
};
std::string filled(const std::string& message, const MessageFields& fields);

}  // namespace talvex
