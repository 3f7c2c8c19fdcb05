/*
 * Turns the command line into an Options value, or throws a Failure that describes the usage
 * error. The parsing loop keeps each group of flags in a word of its own while helpers translate
 * option values through small tables, and the words are joined only after the last option. This
 * lets a later choice replace an earlier one of its group, while restore and raw flags add up. The
 * error helpers read getopt_long's global state, so they must run before its next call.
 */
#include "icvconv/options.h"

#include "icv/icv_interface.h"
#include "icvconv/failure.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <getopt.h>
#include <string_view>

namespace icvconv {

// Printed with fputs, so a percent sign needs no doubling. Defaults and valid values are repeated
// here by hand: 65536 is the 64 * 1024 of Options::buffer_size, and the KINDS are the names in
// restore_choices. A change in one place needs the same change here.
const char help_text[] =
    R"(Usage: icvconv -f FROM -t TO [OPTION...] [FILE...]
       icvconv -l
Converts the FILEs (standard input when none is given, or for "-") from the encoding FROM
to the encoding TO with the conversion module FROM%TO.so, and writes the result to
standard output. Several FILEs are converted as one stream. Without that module, the
conversion goes through UTF-8: each side by a module of ours (FROM%UTF-8.so,
UTF-8%TO.so) where there is one, else by the platform's iconv(3), so that UTF-16, EUC-KR
and the platform's other encodings work on either side.

  -f, --from-code=NAME     encoding of the input (UTF-8, ISO-2022-KR, ...)
  -t, --to-code=NAME       encoding of the output; NAME//TRANSLIT transliterates what
                           it cannot represent, NAME//IGNORE drops that and invalid
                           input, NAME//TRANSLIT//IGNORE does both
  -o, --output=FILE        write to FILE instead of standard output ("-"); FILE is
                           replaced, or written over in place where a new file could not
                           take its place, only when the whole conversion succeeds
  -l, --list               list the conversions that the module directory offers, then
                           the encodings of the platform's iconv(3)
  -c, --discard            drop what cannot be converted: the same as
                           --illegal=discard --unrepresentable=discard

What happens to input that is not valid in FROM:
      --illegal=stop       stop with an error (the default)
      --illegal=discard    skip it
      --illegal=replace    write TO's replacement character
      --illegal=hex        write each byte as the escape IL--XX

What happens to characters that TO cannot represent (without one of these, -c or a
suffix of TO, they are replaced, their number said, and the exit status is 1):
      --unrepresentable=replace        write TO's replacement character
      --unrepresentable=discard        skip them
      --unrepresentable=hex            write each input byte as the escape NI--XX
      --unrepresentable=transliterate  use the transliteration plug-in when installed

      --restore-hex=KINDS  turn escapes in the input back into the bytes they stand for;
                           KINDS is a comma-separated list of "illegal" (IL--XX) and
                           "non-id" (NI--XX)
      --keep-bom           with FROM UTF-8, convert a byte order mark (EF BB BF) at the
                           start of a FILE like any character; it is dropped otherwise
      --skip-nul           set the SKIP_NUL flag (modules honour it in one-shot string
                           conversions; in a stream a NUL converts like any character)
      --flags=N            add the raw flag word N (decimal, 0x hex or 0 octal) to the
                           flags that the options above select

  -v, --verbose            report on standard error how many bytes were read and written
                           and how many input bytes were characters that TO cannot represent
      --progress           show progress on standard error, in place on a terminal
      --buffer-size=N      read and convert N bytes at a time (default 65536)
  -h, --help               show this help and exit
  -V, --version            show the version and exit

A FILE that cannot be read is reported and passed over; the others are still converted
and the exit status is then 2, with an -o FILE left as it was.

Exit status: 0 on success; 1 when the input cannot be converted (illegal input, input that
ends inside a character) and when characters were replaced that no option said what to do
with; 2 for usage errors, unreadable input, unwritable output and when
no usable module exists for the pair.

The module directory is ICV_MODULE_DIR when set; otherwise the build tree's or the
installation's module directory.

Examples:
  icvconv -f UTF-8 -t ISO-2022-KR -o letter.txt letter-utf8.txt
  icvconv -f UTF-8 -t ISO-2022-KR --unrepresentable=hex --verbose < notes.txt
  cat part1 part2 | icvconv -c -f UTF-8 -t ISO-2022-KR > joined.txt
  icvconv -l
)";

namespace {

// Codes for long options without a letter. They start at 256, above the value of any option
// letter, so the two kinds cannot collide in the switch of parse_options.
enum LongOnly : int {
    opt_illegal = 256,
    opt_unrepresentable,
    opt_restore_hex,
    opt_skip_nul,
    opt_flags,
    opt_progress,
    opt_buffer_size,
    opt_keep_bom,
};

// The null flag pointers make getopt_long return the last field, so "--output" and "-o" reach the
// same case. The entry with a null name ends the table for getopt_long and for
// long_options_starting.
constexpr option long_options[] = {
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"list", no_argument, nullptr, 'l'},
    {"discard", no_argument, nullptr, 'c'},
    {"illegal", required_argument, nullptr, opt_illegal},
    {"unrepresentable", required_argument, nullptr, opt_unrepresentable},
    {"restore-hex", required_argument, nullptr, opt_restore_hex},
    {"skip-nul", no_argument, nullptr, opt_skip_nul},
    {"flags", required_argument, nullptr, opt_flags},
    {"verbose", no_argument, nullptr, 'v'},
    {"progress", no_argument, nullptr, opt_progress},
    {"buffer-size", required_argument, nullptr, opt_buffer_size},
    {"keep-bom", no_argument, nullptr, opt_keep_bom},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A value of 0 selects the behaviour that applies when no flag of the group is set.
struct Choice {
    std::string_view name;
    unsigned flags;
};

constexpr std::array illegal_choices{
    Choice{"stop", 0},
    Choice{"discard", ILLEGAL_DISCARD},
    Choice{"replace", ILLEGAL_REPLACE_CHAR},
    Choice{"hex", ILLEGAL_REPLACE_HEX},
};

// "replace" has the value 0, the same as giving no option at all. The flags cannot tell these
// apart, which is why parse_options also sets unrepresentable_chosen.
constexpr std::array unrepresentable_choices{
    Choice{"replace", 0},
    Choice{"discard", NON_ID_DISCARD},
    Choice{"hex", NON_ID_REPLACE_HEX},
    Choice{"transliterate", NON_ID_TRANSLITERATE},
};

// Unlike the two tables above, these values may be combined, and restore_flags joins them with OR.
constexpr std::array restore_choices{
    Choice{"illegal", ILLEGAL_RESTORE_HEX},
    Choice{"non-id", NON_ID_RESTORE_HEX},
};

// Returns the Failure instead of throwing it, so that a caller's own throw shows where control
// ends.
Failure usage_error(const std::string &message) {
    return Failure(exit_trouble, message + "\nTry 'icvconv --help' for more information.");
}

// Matches the whole value, case included; abbreviations are refused. `option` serves only the
// error message and comes without its dashes.
template <size_t N>
unsigned choose(const std::array<Choice, N> &choices, std::string_view option,
                std::string_view value) {
    for (const Choice &c : choices) {
        if (c.name == value)
            return c.flags;
    }
    std::string names;
    for (const Choice &c : choices)
        names += (names.empty() ? "" : ", ") + std::string(c.name);
    throw usage_error("invalid value '" + std::string(value) + "' for --" + std::string(option) +
                      "; valid values are " + names);
}

// For "illegal,non-id" the first pass finds the comma at 7, takes "illegal" and removes 8
// characters; the second finds no comma, takes "non-id" and returns both flags. An empty item, as
// after a trailing comma, is refused by choose.
unsigned restore_flags(std::string_view list) {
    unsigned flags = 0;
    for (;;) {
        const size_t comma = list.find(',');
        flags |= choose(restore_choices, "restore-hex", list.substr(0, comma));
        if (comma == std::string_view::npos)
            return flags;
        list.remove_prefix(comma + 1);
    }
}

// Both bounds are inclusive. Base 0 lets strtoull recognise the prefixes 0x and 0; base 10 makes
// it stop at the x of "0x10", which is then refused.
unsigned long long parse_number(std::string_view option, const char *text, int base,
                                unsigned long long min, unsigned long long max) {
    // strtoull signals overflow through errno but does not clear it on success, so a value left
    // from an earlier call would look like an error.
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, base);
    // An empty text needs its own test, since strtoull returns 0 for it and leaves `end` at the
    // terminator. A leading minus is refused because strtoull would wrap "-1" round to the largest
    // value. Trailing text, as in "64k", leaves `end` short of the terminator.
    if (*text == '\0' || *text == '-' || *end != '\0' || errno != 0 || value < min || value > max) {
        throw usage_error("invalid number '" + std::string(text) + "' for --" +
                          std::string(option) + " (" + std::to_string(min) + " to " +
                          std::to_string(max) + ")");
    }
    return value;
}

// The option that getopt_long has just rejected, as the user typed it: a long option is
// the whole word up to any "=", a short one the letter (optopt holds a long option's code,
// which is no letter).
std::string option_text(char **argv, int index) {
    // "--flags=7" gives "--flags". A group such as "-vx" with x unknown gives "-x", as optopt
    // holds the letter at fault.
    const std::string_view word = argv[index];
    if (word.starts_with("--"))
        return std::string(word.substr(0, word.find('=')));
    return std::string("-") + static_cast<char>(optopt);
}

// The long options that an abbreviation could stand for, when there are several.
std::string long_options_starting(std::string_view prefix) {
    // The prefix "ver" gives "--verbose, --version".
    std::string names;
    int count = 0;
    for (const option *o = long_options; o->name != nullptr; ++o) {
        if (std::string_view(o->name).starts_with(prefix)) {
            names += (count++ == 0 ? "--" : ", --") + std::string(o->name);
        }
    }
    // A single match is no ambiguity, so it gives an empty string just as no match does.
    return count > 1 ? names : std::string();
}

// The encoding name of -t without the suffixes that iconv(1) users write after it:
// "//TRANSLIT" transliterates what TO cannot represent, "//IGNORE" discards it and invalid
// input; together, what cannot be transliterated is replaced. The flags they stand for
// replace those chosen before, as a later option would; `chosen` is set when they say what
// becomes of characters that TO cannot represent.
std::string target_name(std::string_view text, unsigned &illegal, unsigned &unrepresentable,
                        bool &chosen) {
    // For "EUC-KR//translit//ignore" this is 6. The loop then reads "translit" and "ignore" from
    // the rest, and the first 6 characters are returned as the name.
    const size_t suffixes = text.find("//");
    if (suffixes == std::string_view::npos)
        return std::string(text);
    bool translit = false;
    bool ignore = false;
    for (std::string_view rest = text.substr(suffixes + 2);;) {
        // npos is the largest size_t, so min picks the separator that comes first and gives npos
        // only when neither is left.
        const size_t end = std::min(rest.find("//"), rest.find(','));
        std::string word(rest.substr(0, end));
        // The lambda takes an unsigned char because toupper is undefined for negative values,
        // which a plain char may hold. Upper case is used for comparison only; the encoding name
        // keeps its spelling.
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (word == "TRANSLIT")
            translit = true;
        else if (word == "IGNORE")
            ignore = true;
        else if (!word.empty())
            throw usage_error("unknown suffix '" + word + "' in '" + std::string(text) +
                              "'; valid ones are //TRANSLIT and //IGNORE");
        if (end == std::string_view::npos)
            break;
        // Steps over the word and its separator: one character for a comma, two for "//".
        rest.remove_prefix(end + (rest[end] == ',' ? 1 : 2));
    }
    // TRANSLIT alone leaves the treatment of illegal input as earlier options set it.
    if (ignore)
        illegal = ILLEGAL_DISCARD;
    // TRANSLIT is tested first, so it decides about unrepresentable characters whichever order the
    // suffixes come in.
    if (translit)
        unrepresentable = NON_ID_TRANSLITERATE;
    else if (ignore)
        unrepresentable = NON_ID_DISCARD;
    // A bare "NAME//" holds only an empty word, so it changes no flags and keeps any earlier
    // choice.
    chosen = chosen || translit || ignore;
    return std::string(text.substr(0, suffixes));
}

} // namespace

Options parse_options(int argc, char **argv) {
    Options options;
    // Kept apart until the end so that later options can override: "-c --illegal=hex" ends with
    // hex for illegal input and discard for unrepresentable characters.
    unsigned illegal = 0;
    unsigned unrepresentable = 0;
    unsigned restore = 0;
    unsigned skip_nul = 0;
    unsigned raw = 0;
    bool list = false;

    // Silences getopt_long's own messages, since errors are thrown as Failure instead.
    opterr = 0;
    optind = 1;
    for (;;) {
        // Taken before the call because getopt_long may move optind past the word it reads, and
        // option_text needs that word for its message.
        const int previous_optind = optind;
        // The leading colon makes getopt_long return ':' for a missing argument, which keeps that
        // error apart from the '?' of the others.
        const int c = getopt_long(argc, argv, ":f:t:o:lcvhV", long_options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'f':
            options.from = optarg;
            break;
        case 't':
            options.to =
                target_name(optarg, illegal, unrepresentable, options.unrepresentable_chosen);
            break;
        case 'o':
            options.output = optarg;
            break;
        case 'l':
            list = true;
            break;
        case 'c':
            illegal = ILLEGAL_DISCARD;
            unrepresentable = NON_ID_DISCARD;
            options.unrepresentable_chosen = true;
            break;
        case opt_illegal:
            illegal = choose(illegal_choices, "illegal", optarg);
            break;
        case opt_unrepresentable:
            unrepresentable = choose(unrepresentable_choices, "unrepresentable", optarg);
            options.unrepresentable_chosen = true;
            break;
        case opt_restore_hex:
            restore |= restore_flags(optarg);
            break;
        case opt_skip_nul:
            skip_nul = SKIP_NUL;
            break;
        case opt_flags:
            // The upper bound fits a 32-bit unsigned, so the cast loses nothing. Raw bits are
            // added to the rest, and no later option takes them away.
            raw |= static_cast<unsigned>(parse_number("flags", optarg, 0, 0, 0xFFFFFFFFu));
            break;
        case 'v':
            options.verbose = true;
            break;
        case opt_progress:
            options.progress = true;
            break;
        case opt_buffer_size:
            // Zero is refused, since a read of no bytes could make no progress; the largest size
            // is 1073741824.
            options.buffer_size =
                static_cast<size_t>(parse_number("buffer-size", optarg, 10, 1, 1u << 30));
            break;
        case opt_keep_bom:
            options.keep_bom = true;
            break;
        case 'h':
            // Returns at once, so later words are not examined and -f and -t are not needed. An
            // error in an earlier option still comes first.
            options.action = Options::Action::help;
            return options;
        case 'V':
            options.action = Options::Action::version;
            return options;
        case ':':
            throw usage_error("option '" + option_text(argv, previous_optind) +
                              "' requires an argument");
        // getopt_long returns '?' for an unknown option, an ambiguous abbreviation and an argument
        // given to an option that takes none. In the last case optopt holds the option's code,
        // while for an unrecognised or ambiguous long option it is 0.
        default: {
            const std::string text = option_text(argv, previous_optind);
            if (optopt != 0 && text.starts_with("--"))
                throw usage_error("option '" + text + "' doesn't allow an argument");
            // For a short option substr(2) is empty and every long name starts with it, so the
            // test for "--" is what keeps "-x" from being called ambiguous.
            if (const std::string names = long_options_starting(text.substr(2));
                text.starts_with("--") && !names.empty())
                throw usage_error("option '" + text + "' is ambiguous: " + names);
            throw usage_error("unknown option '" + text + "'");
        }
        }
    }
    // getopt_long has moved the file names behind the options by now, so everything from optind on
    // is an input.
    options.inputs.assign(argv + optind, argv + argc);
    options.flags = raw | illegal | unrepresentable | restore | skip_nul;
    // Raw bits that settle the fate of unrepresentable characters count as the user's choice, so
    // no loss is reported for them.
    if ((raw & (NON_ID_DISCARD | NON_ID_REPLACE_HEX | NON_ID_TRANSLITERATE)) != 0)
        options.unrepresentable_chosen = true;

    // Decided after the loop, so that errors in options after -l are still found and a later
    // --verbose still counts.
    if (list) {
        options.action = Options::Action::list;
        return options;
    }
    // Also catches a target made of suffixes alone: "-t //TRANSLIT" leaves an empty name.
    if (options.from.empty() || options.to.empty())
        throw usage_error("both -f FROM and -t TO are needed");
    return options;
}

} // namespace icvconv
