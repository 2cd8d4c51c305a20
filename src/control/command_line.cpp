#include "control/command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "control/command_line_options.h"
#include "control/help.h"
#include "core/fatal.h"

namespace talvex {

namespace {

// Counts of -E, -N, -L and -F above this cannot be held; they take the same
// way out as a failed allocation rather than asking the system for gigabytes.
constexpr int MAX_RECORD_COUNT = 1000000;

// A value is a number only as a whole: "abc", "1O0" (letter O), "" and
// "2.5" where a count is meant are refused, not read as far as they look like
// one. Reals are written in decimal (1, -2.5, 1e3) and finite: an infinite
// length or angle has no place on a page.
bool read_real(const char* word, double& field) {
    if (*word == '\0' || std::strspn(word, "0123456789+-.eE") != std::strlen(word)) return false;
    char* end = nullptr;
    const double v = std::strtod(word, &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    field = v;
    return true;
}

// A whole number: an optional sign and digits. Values beyond the int range
// are clamped to it, and the option's range check refuses them.
bool read_whole(const char* word, int& field) {
    const char* digits = word + (*word == '+' || *word == '-' ? 1 : 0);
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) return false;
    errno = 0;
    const long v = std::strtol(word, nullptr, 10);
    if (v > INT_MAX || (errno == ERANGE && v > 0))
        field = INT_MAX;
    else if (v < INT_MIN || (errno == ERANGE && v < 0))
        field = INT_MIN;
    else
        field = static_cast<int>(v);
    return true;
}

// -c: a word that starts like a number must be a method's number as a whole
// ("2.5" or "3dcolors.pdb" is neither a method nor, as the manual warns, a
// colour file's name).
bool starts_like_number(const char* word) {
    return std::isdigit(static_cast<unsigned char>(word[0])) ||
           (word[0] != '\0' && std::strchr("+-.", word[0]) != nullptr &&
            std::isdigit(static_cast<unsigned char>(word[1])));
}

int refuse(int code, const std::string& message) {
    print_refusal("%s", message.c_str());
    return code;
}

// A value that is no number of its kind: the option's error message on
// standard output, and on standard error the word that was refused.
int refuse_number(int code, const std::string& message, const char* word, bool whole) {
    print_refusal("%s", message.c_str());
    char reason[320];
    const int length = static_cast<int>(message.find('\n') == std::string::npos ? message.size() : message.find('\n'));
    std::snprintf(reason, sizeof reason, "%.*s: \"%.200s\" is not a %s", length, message.c_str(), word,
                  whole ? "whole number" : "finite number");
    keep_refusal_reason(reason);
    return code;
}

// The words of the command line with a cursor on the next one to read.
struct Words {
    int argc;
    char** argv;
    int next;
    const char* take() { return next < argc ? argv[next++] : nullptr; }
};

// Reads the words of one option into its target by its row.
class OptionReader {
public:
    OptionReader(const OptionRow& row, OptionTarget& target, Words& words)
        : row_(row), target_(target), words_(words) {
        fields_.index = target.map_index < 0 ? "" : std::to_string(target.map_index);
        fields_.word = target.word;
    }

    // first: the first value when the word itself carried it (--dpi=300).
    int read(const char* first) {
        if (row_.before)
            if (int rc = row_.before(target_)) return rc;
        pending_ = first;
        for (const OptionValue& v : row_.values)
            if (int rc = read_value(v, false)) return rc;
        if (row_.records)
            if (int rc = read_records(*row_.records)) return rc;
        return row_.after ? row_.after(target_) : 0;
    }

private:
    const char* take() {
        const char* word = pending_ != nullptr ? pending_ : words_.take();
        pending_ = nullptr;
        return word;
    }

    std::string message(const std::string& text) const { return filled(text, fields_); }

    // A number outside its range: the value's own message, or else the
    // option's, with the reason naming the value and its range.
    int refuse_outside(const OptionValue& v, const char* word, bool in_record) {
        if (!v.outside.empty()) return refuse(v.outside_code != 0 ? v.outside_code : row_.code, message(v.outside));
        const std::string text = message(row_.error);
        print_refusal("%s", text.c_str());
        const std::string reason = text.substr(0, text.find('\n')) + ": " +
                                   (in_record ? "#" + std::to_string(fields_.record) + " " : std::string()) + v.name +
                                   " " + word + " is not " + v.range.text();
        keep_refusal_reason(reason.c_str());
        return row_.code;
    }

    int read_value(const OptionValue& v, bool in_record) {
        const char* word = take();
        if (word == nullptr) return refuse(row_.code, message(!v.missing.empty() ? v.missing : row_.error));
        ReadValue value;
        switch (v.kind) {
        case ValueKind::REAL:
        case ValueKind::ANGLE:
        case ValueKind::LENGTH:
            if (!read_real(word, value.real)) return refuse_number(row_.code, message(row_.error), word, false);
            if (!v.range.holds(value.real)) return refuse_outside(v, word, in_record);
            break;
        case ValueKind::WHOLE:
        case ValueKind::COLOR:
        case ValueKind::LINE_TYPE:
            if (!read_whole(word, value.whole)) return refuse_number(row_.code, message(row_.error), word, true);
            if (!v.range.holds(value.whole)) return refuse_outside(v, word, in_record);
            break;
        case ValueKind::TEXT:
            value.text = word;
            break;
        case ValueKind::NAME:
            if (!v.names->known(word)) {
                MessageFields f = fields_;
                f.value = word;
                f.names = v.names->listed();
                return refuse(row_.code, filled(v.outside, f));
            }
            value.text = word;
            break;
        case ValueKind::NUMBER_OR_FILE:
            if (read_whole(word, value.whole)) {
                if (!v.range.holds(value.whole)) return refuse_outside(v, word, in_record);
            } else if (word[0] == '\0' || starts_like_number(word)) {
                return refuse_number(row_.code, message(row_.error), word, true);
            } else {
                value.names_file = true;
                value.text = word;
            }
            break;
        }
        v.store(target_, value);
        return 0;
    }

    // A count, then that many records, each starting blank.
    int read_records(const RecordList& list) {
        const char* word = take();
        if (word == nullptr) return refuse(row_.code, message(row_.error));
        int n = 0;
        if (!read_whole(word, n)) return refuse_number(row_.code, message(row_.error), word, true);
        if (n < 0) return refuse(row_.code, list.negative);
        if (n > MAX_RECORD_COUNT) return refuse(list.memory_code, list.no_memory);
        try {
            list.resize(target_.options, static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            return refuse(list.memory_code, list.no_memory);
        }
        for (int k = 0; k < n; ++k) {
            target_.record = static_cast<size_t>(k);
            fields_.record = k + 1;
            for (size_t j = 0; j < list.fields.size(); ++j) {
                fields_.position = static_cast<int>(j);
                if (int rc = read_value(list.fields[j], true)) return rc;
            }
        }
        return 0;
    }

    const OptionRow& row_;
    OptionTarget& target_;
    Words& words_;
    MessageFields fields_;
    const char* pending_ = nullptr;
};

[[noreturn]] void unrecognised(const char* word, const RunOptions& options) {
    print_refusal("Option -%s cannot be recognise\n", word + 1);
    std::printf("Aborting!!!\n");
    help(options.version, options.last_modified, HelpSection::WHOLE);
    error_exit(USAGE_ERROR);
}

// The index of an additional map in an option word (-A0, -e3); anything that
// is not a non-negative whole number is no index (-1).
int parse_index(const char* text) {
    int v;
    if (!read_whole(text, v) || v < 0) return -1;
    return v;
}

int refuse_index(const std::string& message) {
    print_refusal("%s", message.c_str());
    std::printf("Please use -E to increase the additional map number\n");
    std::printf("Aborting!!!\n");
    return 3;
}

bool suffix_matches(const OptionRow& row, const char* rest, bool letter_has_suffixes) {
    if (row.suffix == "*") return true;
    if (row.suffix.empty()) return !letter_has_suffixes || *rest == '\0';
    return std::strncmp(rest, row.suffix.c_str(), row.suffix.size()) == 0;
}

bool serves(const OptionRow& row, int map_index) {
    if (row.maps == MapsServed::MAIN_ONLY) return map_index < 0;
    if (row.maps == MapsServed::ADDITIONAL_ONLY) return map_index >= 0;
    return true;
}

// -X...: the letter after the dash picks the rows; the map index and the
// suffix that follow it pick one of them.
int read_short_option(const char* word, Words& w, RunOptions& options) {
    std::vector<const OptionRow*> rows;
    bool letter_has_suffixes = false;
    for (const OptionRow& row : option_table()) {
        if (row.letter != word[1]) continue;
        rows.push_back(&row);
        letter_has_suffixes = letter_has_suffixes || !row.suffix.empty();
    }
    if (rows.empty()) unrecognised(word, options);

    // The rows of a letter share how it names a map.
    const OptionRow& lead = *rows.front();
    const char* rest = word + 2;
    int map_index = -1;
    bool indexed = false;
    switch (lead.index) {
    case IndexForm::NONE:
        break;
    case IndexForm::REQUIRED_REST:
        if (*rest == '\0') return refuse(lead.code, lead.no_index);
        [[fallthrough]];
    case IndexForm::OPTIONAL_REST:
        indexed = *rest != '\0';
        if (indexed) map_index = parse_index(rest);
        rest += std::strlen(rest);
        break;
    case IndexForm::OPTIONAL_DIGIT:
        indexed = std::isdigit(static_cast<unsigned char>(*rest)) != 0;
        if (indexed) map_index = *rest++ - '0';
        break;
    }
    if (indexed && (map_index < 0 || map_index >= options.add_map_n())) return refuse_index(lead.bad_index);

    for (const OptionRow* row : rows) {
        if (!serves(*row, map_index) || !suffix_matches(*row, rest, letter_has_suffixes)) continue;
        OptionTarget target{options, word, map_index};
        return OptionReader(*row, target, w).read(nullptr);
    }
    std::string message = std::string("-") + word[1];
    if (map_index >= 0) message += std::to_string(map_index);
    return refuse(lead.code, message + " option error\n");
}

// --name, --name value or --name=value.
int read_long_option(const char* word, Words& w, RunOptions& options) {
    const char* name = word + 2;
    const char* equals = std::strchr(name, '=');
    const size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    for (const OptionRow& row : option_table()) {
        if (row.letter != '\0' || row.long_name.size() != length || row.long_name.compare(0, length, name, length) != 0)
            continue;
        OptionTarget target{options, word};
        if (!row.takes_words()) {
            if (equals != nullptr) break;  // --help=x is no option of ours
            return OptionReader(row, target, w).read(nullptr);
        }
        const char* value = equals != nullptr ? equals + 1 : w.take();
        if (value == nullptr) return refuse(row.code, "--" + row.long_name + " option error, it takes a value\n");
        return OptionReader(row, target, w).read(value);
    }
    unrecognised(word, options);
}

// A file name beyond the map and the page (or beyond the page under -O).
[[noreturn]] void refuse_left_over(const char* word, const RunOptions& options) {
    if (options.map_on)
        print_refusal("The word %s is left over: the map %s and the output %s are the only file names a run "
                      "takes\n",
                      word, options.positional[0].c_str(), options.positional[1].c_str());
    else
        print_refusal("The word %s is left over: with -O the output %s is the only file name a run takes\n", word,
                      options.positional[0].c_str());
    help(options.version, options.last_modified, HelpSection::SYNOPSIS);
    error_exit(USAGE_ERROR);
}

}  // namespace

int parse_command_line(int argc, char** argv, RunOptions& options) {
    if (argc < 2) {
        keep_refusal_reason("No arguments: talvex [options] [in.map] out.ps; talvex -h prints the manual");
        help(options.version, options.last_modified, HelpSection::WHOLE);
        error_exit(USAGE_ERROR);
    }
    Words w{argc, argv, 1};
    int positional_n = 0;
    const char* third = nullptr;  // the first file name beyond the two a run can use
    while (const char* word = w.take()) {
        if (word[0] != '-' || word[1] == '\0') {  // "-": the page on standard output
            if (positional_n < 2)
                options.positional[static_cast<size_t>(positional_n)] = word;
            else if (third == nullptr)
                third = word;
            ++positional_n;
            continue;
        }
        const int rc = word[1] == '-' ? read_long_option(word, w, options) : read_short_option(word, w, options);
        if (rc != 0) return rc;
    }
    // Options may follow the page name; a file name may not: a word the run
    // would leave unused is refused before any file is opened or moved.
    const int used = options.map_on ? 2 : 1;
    if (positional_n > used) refuse_left_over(used == 1 ? options.positional[1].c_str() : third, options);
    return 0;
}

}  // namespace talvex
