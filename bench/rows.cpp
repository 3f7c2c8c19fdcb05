// The rows of the benchmark (rows.h): each conversion on its texts with the peers'
// equivalents, the behaviour flags, the engine alone, our gconv modules, broken input.
#include "bench/rows.h"

#include "icv/icv_interface.h"

#include <algorithm>
#include <iterator>

namespace bench {

// The members run id, from, to, ICU's two names, CPython's two codec names, corpus extension,
// module file name and gconv name. A null ICU name makes the benchmark fall back to from or to, as
// here. The gconv name stands for the ISO-2022-KR side when a row goes through our gconv modules;
// the UTF-8 side keeps its own name.
const conversion FORWARD_PAIR{
    "fwd",        "UTF-8", "ISO-2022-KR",      nullptr,          nullptr, "utf-8",
    "iso2022_kr", ".txt",  "UTF-8%ISO2022-KR", "ISO-2022-KR-ICV"};
const conversion REVERSE_PAIR{
    "rev",        "ISO-2022-KR",      "UTF-8",          nullptr, nullptr, "iso2022_kr", "utf-8",
    ".iso2022kr", "ISO2022-KR%UTF-8", "ISO-2022-KR-ICV"};

namespace {

// The Korean family beside ISO-2022-KR: EUC-KR and CP949 with UTF-8 (ICU names CP949
// windows-949), and ISO-2022-KR with EUC-KR straight from code to code.
const conversion EUCKR_FORWARD{"euckr.fwd", "UTF-8",  "EUC-KR", nullptr,        nullptr,
                               "utf-8",     "euc_kr", ".txt",   "UTF-8%EUC-KR", "EUC-KR-ICV"};
const conversion EUCKR_REVERSE{"euckr.rev", "EUC-KR", "UTF-8",  nullptr,        nullptr,
                               "euc_kr",    "utf-8",  ".euckr", "EUC-KR%UTF-8", "EUC-KR-ICV"};
// ICU's own name is given just on the CP949 side: as target here, as source in the reverse pair.
// glibc still gets "CP949".
const conversion CP949_FORWARD{"cp949.fwd", "UTF-8", "CP949", nullptr,       "windows-949",
                               "utf-8",     "cp949", ".txt",  "UTF-8%CP949", "CP949-ICV"};
const conversion CP949_REVERSE{"cp949.rev", "CP949", "UTF-8",  "windows-949", nullptr,
                               "cp949",     "utf-8", ".cp949", "CP949%UTF-8", "CP949-ICV"};
// The gconv name is null here and in the reverse pair, so neither may be used in a row with
// build::gconv, which makes a string of that name.
const conversion TO_EUCKR{
    "direct.fwd", "ISO-2022-KR",       "EUC-KR", nullptr, nullptr, "iso2022_kr", "euc_kr",
    ".iso2022kr", "ISO2022-KR%EUC-KR", nullptr};
const conversion TO_ISO2022KR{
    "direct.rev", "EUC-KR", "ISO-2022-KR",       nullptr, nullptr, "euc_kr",
    "iso2022_kr", ".euckr", "EUC-KR%ISO2022-KR", nullptr};

// Sections are told apart by address, and a new heading and table start when a row's section
// differs from the row before, so the rows of one section must stay together. A null second member
// drops the "own:" line under the title.
const section FORWARD{"UTF-8 → ISO-2022-KR", nullptr};
const section REVERSE{"ISO-2022-KR → UTF-8", nullptr};
const section FLAGS{"UTF-8 → ISO-2022-KR under the behaviour flags",
                    "ours with no flag set on the same text without those characters (mixed "
                    "Korean); for the restore flags, on the same text"};
const section ENGINE{"The engine alone (no fast path)", "the module with its fast path"};
const section GCONV{"glibc's iconv(3) through our gconv modules (ISO-2022-KR-ICV)",
                    "the module through its own entry points"};
const section BROKEN{"Broken UTF-8, 64 KiB, whole input into a 64-byte output area",
                     "ours on the run of 80 with the same flags"};
// Runs parallel to FAMILY_PAIRS: make_rows joins title i to pair i.
const section FAMILY[] = {{"UTF-8 → EUC-KR", nullptr},       {"EUC-KR → UTF-8", nullptr},
                          {"UTF-8 → CP949", nullptr},        {"CP949 → UTF-8", nullptr},
                          {"ISO-2022-KR → EUC-KR", nullptr}, {"EUC-KR → ISO-2022-KR", nullptr}};
const conversion *const FAMILY_PAIRS[] = {&EUCKR_FORWARD, &EUCKR_REVERSE, &CP949_FORWARD,
                                          &CP949_REVERSE, &TO_EUCKR,      &TO_ISO2022KR};
// Checks the lengths alone; two entries swapped in one array would still compile and put figures
// under the wrong title.
static_assert(std::size(FAMILY) == std::size(FAMILY_PAIRS));

// Builds the key that other rows name in base and peers_from, for example "fwd" and "mixed" give
// "fwd.mixed". It also goes into the benchmark names and the whitespace-separated lines exchanged
// with CPython, so neither part may hold a space.
std::string plain_id(const conversion &pair, const std::string &text) {
    return std::string(pair.id) + "." + text;
}

// The file name within the corpora directory, in the encoding the pair reads: "mixed" gives
// "mixed.txt" for FORWARD_PAIR and "mixed.iso2022kr" for REVERSE_PAIR. Pairs with the same source
// share a file, which the benchmark loads once.
std::string corpus_of(const conversion &pair, const std::string &text) {
    return text + pair.source_ext;
}

// The arrow of a row of ISO-2022-KR with UTF-8 in a section that holds both directions.
const char *arrow(const conversion &pair) {
    // Compares addresses, not contents, so the argument must be FORWARD_PAIR itself; a copy of it,
    // or another pair, gets the left arrow.
    return &pair == &FORWARD_PAIR ? "→ " : "← ";
}

// name serves as both the corpus file's stem and the last part of the row id, while shown is just
// the table's text column.
struct text_info {
    const char *name;
    const char *shown;
    bool engine;  // also through the engine alone
    bool restore; // also with the restore flags
    bool family;  // also for the Korean family
};
// Each text gets a plain row in both directions with UTF-8; the three booleans (engine, restore,
// family) add it to further sections. "alternating" has none set and so appears in those two
// sections alone.
const text_info TEXTS[] = {{"mixed", "mixed Korean", true, true, true},
                           {"hangul", "Hangul", true, false, true},
                           {"ascii", "ASCII", true, true, false},
                           {"alternating", "alternating", false, false, false},
                           {"hanja_symbols", "Hanja and symbols", true, false, true},
                           {"glossary", "glossary", true, false, true}};

// Plain text, each peer converting it as it stands.
row plain_row(const section &in, const conversion &pair, const text_info &t) {
    // For glibc the string is a suffix to the target name, so "" means plain iconv, whereas
    // nullopt would leave glibc out of the row. A default icu_handling likewise keeps ICU in with
    // its own callbacks.
    return {.in = &in,
            .id = plain_id(pair, t.name),
            .text = t.shown,
            .corpus = corpus_of(pair, t.name),
            .pair = &pair,
            .glibc = "",
            .icu = icu_handling{},
            .cpython = "strict"};
}

void add_flag_rows(std::vector<row> &rows) {
    // Each flag group on its text, beside our speed on the text without those characters.
    const std::string mixed = plain_id(FORWARD_PAIR, "mixed");
    // corpus is a full file name here, extension included, as these rows do not go through
    // corpus_of. A nullopt peer has no equivalent: it is not run, and its column shows a dash.
    struct flag_case {
        const char *id;
        const char *text;
        const char *corpus;
        int flags;
        const char *names;
        std::optional<std::string> glibc;
        std::optional<icu_handling> icu;
        std::optional<std::string> cpython;
    };
    const char *const unrep = "2% unrepresentable";
    const char *const illegal = "2% invalid bytes";
    // ICU's substitute action also sets "?" as the replacement. The illegal.replace case needs it
    // on both sides: ICU turns the bad byte into U+FFFD, which ISO-2022-KR cannot represent, and
    // the second substitution makes that "?".
    const flag_case flag_cases[] = {
        {"unrep.discard", unrep, "unrepresentable.txt", NON_ID_DISCARD, "NON_ID_DISCARD",
         "//IGNORE", icu_handling{.unrepresentable = icu_action::skip}, "ignore"},
        {"unrep.replace", unrep, "unrepresentable.txt", 0, "– (?)", std::nullopt,
         icu_handling{.unrepresentable = icu_action::substitute}, "replace"},
        {"unrep.hex", unrep, "unrepresentable.txt", NON_ID_REPLACE_HEX, "NON_ID_REPLACE_HEX",
         std::nullopt, icu_handling{.unrepresentable = icu_action::escape}, "backslashreplace"},
        {"unrep.translit", unrep, "unrepresentable.txt", NON_ID_TRANSLITERATE,
         "NON_ID_TRANSLITERATE", "//TRANSLIT", std::nullopt, std::nullopt},
        {"illegal.discard", illegal, "illegal.txt", ILLEGAL_DISCARD, "ILLEGAL_DISCARD", "//IGNORE",
         icu_handling{.illegal = icu_action::skip}, "ignore"},
        {"illegal.replace", illegal, "illegal.txt", ILLEGAL_REPLACE_CHAR, "ILLEGAL_REPLACE_CHAR",
         std::nullopt,
         icu_handling{.illegal = icu_action::substitute, .unrepresentable = icu_action::substitute},
         "replace"},
        {"illegal.hex", illegal, "illegal.txt", ILLEGAL_REPLACE_HEX, "ILLEGAL_REPLACE_HEX",
         std::nullopt, icu_handling{.illegal = icu_action::escape}, "backslashreplace"},
    };
    // Transliteration alone is loaded from the plugin build's directory. All these rows share the
    // base "fwd.mixed", so own shows what the flag and the bad characters cost together.
    for (const flag_case &f : flag_cases)
        rows.push_back(
            {.in = &FLAGS,
             .id = f.id,
             .text = f.text,
             .corpus = f.corpus,
             .ours = f.flags == NON_ID_TRANSLITERATE ? build::with_plugin : build::module,
             .flags = f.flags,
             .flag_names = f.names,
             .glibc = f.glibc,
             .icu = f.icu,
             .cpython = f.cpython,
             .base = mixed});
    // No peer restores escapes; the text holds none, so only our own speed is the measure.
    for (const text_info &t : TEXTS)
        if (t.restore)
            rows.push_back({.in = &FLAGS,
                            .id = std::string("restore.") + t.name,
                            .text = t.shown,
                            .corpus = std::string(t.name) + ".txt",
                            .flags = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX,
                            .flag_names = "ILLEGAL_RESTORE_HEX \\| NON_ID_RESTORE_HEX",
                            .base = plain_id(FORWARD_PAIR, t.name)});
}

// These rows measure our other builds on texts that already have a plain row, so the peers are not
// run again: peers_from makes the tables borrow their figures from that row. The id named there
// must be among the rows, since the lookup throws otherwise; a missing base merely leaves own as a
// dash.
void add_engine_and_gconv_rows(std::vector<row> &rows) {
    for (const conversion *pair : {&FORWARD_PAIR, &REVERSE_PAIR})
        for (const text_info &t : TEXTS)
            if (t.engine)
                rows.push_back({.in = &ENGINE,
                                .id = "engine." + plain_id(*pair, t.name),
                                .text = arrow(*pair) + std::string(t.shown),
                                .corpus = corpus_of(*pair, t.name),
                                .pair = pair,
                                .ours = build::engine_alone,
                                .base = plain_id(*pair, t.name),
                                .peers_from = plain_id(*pair, t.name)});

    for (const conversion *pair : {&FORWARD_PAIR, &REVERSE_PAIR})
        for (const char *name : {"mixed", "hangul"}) {
            const auto t = std::find_if(std::begin(TEXTS), std::end(TEXTS),
                                        [&](const text_info &i) { return i.name == name; });
            // ours is opened here by glibc's iconv_open under the pair's gconv name, so own
            // compares that route with calling the module directly.
            rows.push_back({.in = &GCONV,
                            .id = "gconv." + plain_id(*pair, name),
                            .text = arrow(*pair) + std::string(t->shown),
                            .corpus = corpus_of(*pair, name),
                            .pair = pair,
                            .ours = build::gconv,
                            .base = plain_id(*pair, name),
                            .peers_from = plain_id(*pair, name)});
        }
}

void add_broken_rows(std::vector<row> &rows) {
    // Each run of lead bytes beside the same length of stray continuation bytes, which
    // costs one step per byte. One repetition: a quadratic fast path takes seconds here.
    struct broken_case {
        const char *suffix;
        int flags;
        const char *names;
        std::optional<std::string> glibc;
        icu_action icu;
        const char *cpython;
    };
    // With no flag, ours and glibc stop at each bad byte and the caller steps over it. ICU skips
    // inside its callback instead, so its loop sees no error.
    const broken_case broken[] = {
        {"", 0, "– (a byte skipped per EILSEQ)", "", icu_action::skip, "ignore"},
        {".hex", ILLEGAL_REPLACE_HEX, "ILLEGAL_REPLACE_HEX", std::nullopt, icu_action::escape,
         "backslashreplace"},
    };
    for (const broken_case &b : broken) {
        // Named ahead of the loop because it is both the id of the trail row and the base of the
        // lead row with the same suffix. The trail row has no base itself.
        const std::string trail = std::string("broken.trail") + b.suffix;
        for (bool lead : {true, false})
            rows.push_back({.in = &BROKEN,
                            .id = lead ? std::string("broken.lead") + b.suffix : trail,
                            .text = lead ? "C2 C2 …" : "80 80 …",
                            .corpus = lead ? "lead_bytes.bin" : "trail_bytes.bin",
                            .flags = b.flags,
                            .flag_names = b.names,
                            .glibc = b.glibc,
                            .icu = icu_handling{.illegal = b.icu},
                            .cpython = b.cpython,
                            .base = lead ? std::optional(trail) : std::nullopt,
                            .modes = SMALL,
                            .repetitions = 1});
    }
}

} // namespace

// The order here is the order of the tables. With the present texts it gives 12 plain rows, 9 for
// flags (7 cases and 2 restore), 10 for the engine, 4 for gconv, 4 broken and 24 for the family (6
// pairs by 4 texts), 63 in all. Ids must be unique, because the tables index rows by id.
std::vector<row> make_rows() {
    std::vector<row> rows;
    for (const text_info &t : TEXTS)
        rows.push_back(plain_row(FORWARD, FORWARD_PAIR, t));
    for (const text_info &t : TEXTS)
        rows.push_back(plain_row(REVERSE, REVERSE_PAIR, t));
    add_flag_rows(rows);
    add_engine_and_gconv_rows(rows);
    add_broken_rows(rows);
    for (size_t i = 0; i < std::size(FAMILY); ++i)
        for (const text_info &t : TEXTS)
            if (t.family)
                rows.push_back(plain_row(FAMILY[i], *FAMILY_PAIRS[i], t));
    return rows;
}

} // namespace bench
