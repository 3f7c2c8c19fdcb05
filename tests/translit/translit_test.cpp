// The transliteration plug-in, called as the conversion engine calls it: the shared object
// of the build tree loaded with dlopen and its function found by the symbol name. What it
// writes is checked against the KS X 1001 mapping table that the ISO-2022-KR encoding uses.
#include "encodings/ksx1001.h"
#include "generic_iconv/generic_iconv.h"
#include "translit/translit_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifndef CJKV_TRANSLIT_SO
#error "CJKV_TRANSLIT_SO must name the built plug-in"
#endif

namespace {

using text = std::vector<uint32_t>;

constexpr size_t OUT_CAPACITY = 8; // UCS-4 values in the engine's output area
constexpr uint32_t UCS4_LAST = 0x10FFFF;

// The uni2euc_tbl entry for value, or null.
const uint32_t *ksx1001_entry(uint32_t value) {
    // The binary search needs uni2euc_tbl ascending by its first column. Each element is a pair,
    // so the result is a pointer to two numbers: the Unicode value at [0] and the two-byte KS X
    // 1001 code at [1].
    const auto *end = uni2euc_tbl + UNI2EUC_TBL_LEN;
    const auto *entry = std::lower_bound(
        uni2euc_tbl, end, value, [](const uint32_t(&e)[2], uint32_t v) { return e[0] < v; });
    // lower_bound gives the first entry not below value, which may be end or a larger neighbour.
    // The end test has to come first, because end can't be dereferenced.
    return entry != end && (*entry)[0] == value ? *entry : nullptr;
}

// KS X 1001 proper, as every reader of it knows it: not the syllables that the mapping
// table adds in the user-defined row 0xC9.
bool in_ksx1001(uint32_t value) {
    const uint32_t *entry = ksx1001_entry(value);
    // The high byte of the code is the row: a code of 0xC9A1 shifts down to 0xC9 and is turned
    // away, although the table has an entry for it.
    return entry != nullptr && (entry[1] >> 8) != 0xC9;
}

// What the plug-in may write: printable ASCII or KS X 1001.
bool writable(uint32_t value) {
    // Control characters and DEL fall outside the ASCII range here, so a plug-in that wrote one
    // would fail the tests that use this.
    return (value >= 0x20 && value <= 0x7E) || in_ksx1001(value);
}

// Rows 0xB0 to 0xC8 hold the precomposed syllables, 25 rows of 94, which is the 2350 that the
// syllable test subtracts. Jamo such as U+3131 sit in row 0xA4 and give false here.
bool ksx1001_syllable(uint32_t syllable) {
    const uint32_t *entry = ksx1001_entry(syllable);
    return entry != nullptr && (entry[1] >> 8) >= 0xB0 && (entry[1] >> 8) <= 0xC8;
}

std::string hex(uint32_t value) {
    // The longest result is that of a full 32-bit value, "U+FFFFFFFF", 10 characters and the NUL.
    // Four digits are a minimum, not a limit.
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", value);
    return buf;
}

// Overload for whole texts: the letters f and i print as "{ U+0066 U+0069 }", and an empty text
// prints as "{ }", which tells it from a refusal in failure messages.
std::string hex(const text &values) {
    std::string s = "{";
    for (uint32_t v : values) {
        s += ' ';
        s += hex(v);
    }
    s += " }";
    return s;
}

// Loads the plug-in once for the whole suite and lets each test reach it through call(). The
// handle and the function pointer are static because the suite-wide set-up runs without a fixture
// object.
class Transliterate : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // RTLD_LOCAL keeps the plug-in's symbols out of the global scope, so the function can be
        // had only through this handle and dlsym.
        handle_ = dlopen(CJKV_TRANSLIT_SO, RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        fn_ = reinterpret_cast<translit_fn>(dlsym(handle_, TRANSLIT_SYMBOL));
        ASSERT_NE(fn_, nullptr) << dlerror();
    }

    static void TearDownTestSuite() {
        // The handle is null when dlopen failed, and dlclose must not be given that. fn_ is
        // cleared as well, since it points into the object just unloaded.
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        handle_ = nullptr;
        fn_ = nullptr;
    }

    // An ASSERT leaves only the function it stands in, so a failed load wouldn't by itself keep a
    // test from calling through null. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_NE(fn_, nullptr); }

    // The plug-in's text for the input values, or nullopt when it refuses. The buffers are
    // exactly as large as the engine's, on the heap, so that AddressSanitizer sees a write
    // past the output area or a read past the input.
    static std::optional<text> call(const text &input) {
        // An empty input still gets one element, so that the plug-in is handed a real address
        // together with the length 0.
        auto in = std::make_unique<uint32_t[]>(std::max<size_t>(input.size(), 1));
        std::copy(input.begin(), input.end(), in.get());
        auto out = std::make_unique<uint32_t[]>(OUT_CAPACITY);
        // A deliberately impossible length: SIZE_MAX is no multiple of 4 and is larger than the
        // output area, so a plug-in that reports success without setting the length fails both
        // checks below.
        size_t out_len = SIZE_MAX;
        // Lengths go in and come out in bytes, not in values. A return of 0 is a refusal; success
        // with length 0 is something else, an empty text, and comes back as an engaged optional.
        if (fn_(out.get(), &out_len, in.get(), input.size() * sizeof(uint32_t)) == 0) {
            return std::nullopt;
        }
        // These are EXPECT because GoogleTest's ASSERT macros can be used only in functions
        // returning void. The test therefore goes on after a bad length, and the min below keeps
        // the copy inside the output area.
        EXPECT_EQ(out_len % sizeof(uint32_t), 0u) << "for " << hex(input);
        EXPECT_LE(out_len, OUT_CAPACITY * sizeof(uint32_t)) << "for " << hex(input);
        const size_t count = std::min(out_len / sizeof(uint32_t), OUT_CAPACITY);
        return text(out.get(), out.get() + count);
    }

    // The usual one-character form. check_cases takes a pointer to a function of one uint32_t, and
    // that parameter type picks this overload when a test passes the bare name call.
    static std::optional<text> call(uint32_t ucs4) { return call(text{ucs4}); }

    static void *handle_;
    static translit_fn fn_;
};

// Both stay null until the suite set-up succeeds, which is what SetUp and TearDownTestSuite test
// for.
void *Transliterate::handle_ = nullptr;
translit_fn Transliterate::fn_ = nullptr;

// One row of a test table. An expected value of text{} means accepted with nothing written, as for
// the zero width characters; std::nullopt means refused. The two must not be swapped.
struct translit_case {
    uint32_t input;
    std::optional<text> expected; // nullopt: refused
    const char *what;
};

// Runs each row through call. The function is passed in because this is no member of the fixture,
// whose call is protected.
void check_cases(const std::vector<translit_case> &cases, std::optional<text> (*call)(uint32_t)) {
    for (const translit_case &c : cases) {
        // Adds the row's name and value to any failure reported inside call too, where the row
        // isn't known.
        SCOPED_TRACE(std::string(c.what) + " " + hex(c.input));
        const std::optional<text> got = call(c.input);
        if (!c.expected) {
            // The streamed part is evaluated only when the check fails, that is when got holds a
            // value, so *got is valid there.
            EXPECT_FALSE(got) << "transliterated to " << hex(*got);
        } else {
            // This has to be ASSERT, since the next check dereferences got. An unexpected refusal
            // thus ends the table at that row, while a wrong text lets the later rows run.
            ASSERT_TRUE(got) << "refused";
            EXPECT_EQ(*got, *c.expected)
                << "got " << hex(*got) << ", expected " << hex(*c.expected);
        }
    }
}

// ---- Hangul syllables

// The compatibility jamo of KS X 1001 row 4 in the order of the Unicode syllable
// arithmetic, written out here independently of the plug-in's tables.
constexpr std::array<uint32_t, LEAD_COUNT> LEADS = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// Vowels need no array: the index is the distance from this value. Leads and tails do need one,
// because some jamo occur in only one of the two positions, such as U+3133 (tail only) and U+3138
// (lead only).
constexpr uint32_t FIRST_VOWEL = 0x314F; // the vowels U+314F..U+3163 are in order
// The index is the tail number of the syllable arithmetic. Index 0, the Hangul filler U+3164,
// stands for a syllable without a final.
constexpr std::array<uint32_t, TAIL_COUNT> TAILS = {
    0x3164, 0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
    0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
    0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// The syllable that a composition sequence stands for, or 0 when it is not one.
uint32_t compose(const text &sequence) {
    // A sequence is always four values: the filler as its mark, then lead, vowel and tail. The 0
    // for anything else is no syllable, so the caller's comparison fails on it.
    if (sequence.size() != 4 || sequence[0] != 0x3164) {
        return 0;
    }
    const auto *lead = std::find(LEADS.begin(), LEADS.end(), sequence[1]);
    const auto *tail = std::find(TAILS.begin(), TAILS.end(), sequence[3]);
    // The subtraction is unsigned, so a value below the first vowel wraps to a huge number: 0x314E
    // gives 0xFFFFFFFF. The single comparison with VOWEL_COUNT then catches values on both sides
    // of the range.
    const uint32_t vowel = sequence[2] - FIRST_VOWEL;
    if (lead == LEADS.end() || tail == TAILS.end() || vowel >= VOWEL_COUNT) {
        return 0;
    }
    const auto l = static_cast<uint32_t>(lead - LEADS.begin());
    const auto t = static_cast<uint32_t>(tail - TAILS.begin());
    // For 3164 3138 3157 3141 the lead is 4, the vowel 8 and the tail 16: (4 * 21 + 8) * 28 + 16 =
    // 2592 = 0xA20, and 0xAC00 + 0xA20 = 0xB620.
    return SYLLABLE_FIRST + (l * VOWEL_COUNT + vowel) * TAIL_COUNT + t;
}

// The 2350 syllables of KS X 1001 are refused: the engine writes them itself. Every other
// syllable, the five of the table's row 0xC9 among them, becomes a sequence that composes
// back to it.
TEST_F(Transliterate, EverySyllableOutsideKsx1001ComposesBackToItself) {
    size_t composed = 0;
    for (uint32_t s = SYLLABLE_FIRST; s <= SYLLABLE_LAST; ++s) {
        const std::optional<text> got = call(s);
        if (ksx1001_syllable(s)) {
            EXPECT_FALSE(got) << hex(s) << " is in KS X 1001 but became " << hex(*got);
            continue;
        }
        ASSERT_TRUE(got) << hex(s) << " refused";
        EXPECT_EQ(compose(*got), s) << hex(s) << " became " << hex(*got);
        // Composing back isn't enough on its own: the engine must also be able to write each of
        // the four values.
        EXPECT_TRUE(std::all_of(got->begin(), got->end(), in_ksx1001))
            << hex(s) << " became " << hex(*got);
        ++composed;
    }
    // Guards the test against its own yardstick. If the mapping table gained or lost syllables in
    // rows 0xB0 to 0xC8, the loop would follow it silently, but this count would no longer match.
    EXPECT_EQ(composed, SYLLABLE_COUNT - 2350);
}

TEST_F(Transliterate, SyllablesBecomeTheirCompositionSequences) {
    // The last syllable shows the arithmetic at its upper end: lead 18, vowel 20, tail 27 give (18
    // * 21 + 20) * 28 + 27 = 11171, and 0xAC00 + 11171 = 0xD7A3. The values on either side of the
    // block must be refused, not computed.
    check_cases(
        {
            // The sequences are those that CPython's euc_kr codec writes for them.
            {0xB620, text{0x3164, 0x3138, 0x3157, 0x3141}, "TTOM"},
            {0xC00D, text{0x3164, 0x3143, 0x315E, 0x313A}, "PPWELG"},
            {0xD58F, text{0x3164, 0x314E, 0x3150, 0x314E}, "HAEH"},
            {0xBBDC, text{0x3164, 0x3141, 0x3162, 0x3164}, "MYI, no final"},
            {0xB894, text{0x3164, 0x3139, 0x3159, 0x3164}, "RWAE, in row 0xC9 of the table"},
            {0xCB2C, text{0x3164, 0x3149, 0x315B, 0x3164}, "JJYO, in row 0xC9 of the table"},
            {0xAC02, text{0x3164, 0x3131, 0x314F, 0x3132}, "GAGG, the first outside"},
            {0xD7A3, text{0x3164, 0x314E, 0x3163, 0x314E}, "HIH, the last"},
            {0xAC00, std::nullopt, "GA, in KS X 1001, the first"},
            {0xAC01, std::nullopt, "GAG, in KS X 1001"},
            {0xBC1D, std::nullopt, "BALG, in KS X 1001"},
            {0xD79D, std::nullopt, "HIT, in KS X 1001, the last of it"},
            {0xABFF, std::nullopt, "one before the block"},
            {0xD7A4, std::nullopt, "one past the block"},
        },
        call);
}

// ---- Jamo

TEST_F(Transliterate, JamoBecomeCompatibilityJamo) {
    // Compatibility jamo don't tell initial from final position, so U+1100 and U+11A8 both become
    // U+3131, and both fillers become U+3164.
    check_cases(
        {
            {0x1100, text{0x3131}, "CHOSEONG KIYEOK, the first"},
            {0x1112, text{0x314E}, "CHOSEONG HIEUH"},
            {0x1114, text{0x3165}, "CHOSEONG SSANGNIEUN, archaic"},
            {0x115F, text{0x3164}, "CHOSEONG FILLER"},
            {0x1160, text{0x3164}, "JUNGSEONG FILLER"},
            {0x1161, text{0x314F}, "JUNGSEONG A"},
            {0x1175, text{0x3163}, "JUNGSEONG I"},
            {0x119E, text{0x318D}, "JUNGSEONG ARAEA"},
            {0x11A1, text{0x318E}, "JUNGSEONG ARAEA-I, named ARAEAE in the compatibility block"},
            {0x11A8, text{0x3131}, "JONGSEONG KIYEOK"},
            {0x11AA, text{0x3133}, "JONGSEONG KIYEOK-SIOS"},
            {0x11C2, text{0x314E}, "JONGSEONG HIEUH"},
            {0x11FF, text{0x3165}, "JONGSEONG SSANGNIEUN, the last"},
            {0x1113, std::nullopt, "CHOSEONG NIEUN-KIYEOK, no compatibility jamo"},
            {0x11C3, std::nullopt, "JONGSEONG KIYEOK-RIEUL, no compatibility jamo"},
            {0x10FF, std::nullopt, "one before the block"},
            {0x1200, std::nullopt, "one past the block"},
            {0xA960, std::nullopt, "extended-A jamo"},
            {0xD7B0, std::nullopt, "extended-B jamo"},
            {0xFFA0, text{0x3164}, "HALFWIDTH HANGUL FILLER, the first"},
            {0xFFA1, text{0x3131}, "HALFWIDTH KIYEOK"},
            {0xFFBE, text{0x314E}, "HALFWIDTH HIEUH"},
            {0xFFC2, text{0x314F}, "HALFWIDTH A"},
            {0xFFDC, text{0x3163}, "HALFWIDTH I, the last"},
            {0xFFBF, std::nullopt, "unassigned, between the consonants and the vowels"},
            {0xFFC8, std::nullopt, "unassigned"},
            {0xFF9F, std::nullopt, "one before the block"},
            {0xFFDD, std::nullopt, "one past the block"},
        },
        call);
}

TEST_F(Transliterate, EveryJamoBecomesOneCompatibilityJamo) {
    // Walks two blocks in one loop: after 0x11FF it jumps to 0xFFA0, then runs to 0xFFDC. Refusals
    // are allowed here; which jamo have an entry is checked elsewhere.
    for (uint32_t j = 0x1100; j <= 0xFFDC; j = (j == 0x11FF ? 0xFFA0 : j + 1)) {
        const std::optional<text> got = call(j);
        if (got) {
            ASSERT_EQ(got->size(), 1u) << hex(j) << " became " << hex(*got);
            const uint32_t k = (*got)[0];
            EXPECT_TRUE(k == 0x3164 || (k >= 0x3131 && k <= 0x318E))
                << hex(j) << " became " << hex(k);
            // Narrower than the range check above, which alone would also pass a jamo that the
            // mapping table lacks.
            EXPECT_TRUE(in_ksx1001(k)) << hex(j) << " became " << hex(k);
        }
    }
}

// ---- Letters

TEST_F(Transliterate, LettersLoseTheirMarks) {
    // Marks go only as far as needed to reach a writable letter: U+01FE loses its acute but stops
    // at U+00D8, which KS X 1001 has. Results may therefore be Latin, Greek or Cyrillic letters
    // outside ASCII.
    check_cases(
        {
            {0x00E9, text{'e'}, "e with acute"},
            {0x00C9, text{'E'}, "E with acute"},
            {0x00C5, text{'A'}, "A with ring above"},
            {0x00E7, text{'c'}, "c with cedilla"},
            {0x00F1, text{'n'}, "n with tilde"},
            {0x00FF, text{'y'}, "y with diaeresis"},
            {0x0151, text{'o'}, "o with double acute"},
            {0x01D6, text{'u'}, "u with diaeresis and macron"},
            {0x1EC7, text{'e'}, "e with circumflex and dot below"},
            {0x1EF9, text{'y'}, "y with tilde"},
            {0x0110, text{'D'}, "D with stroke: KS X 1001's look-alike is ETH"},
            {0x0180, text{'b'}, "b with stroke, by its name"},
            {0x0253, text{'b'}, "b with hook, by its name"},
            {0x1E9B, text{'s'}, "long s with dot above, through long s"},
            {0x01FE, text{0x00D8}, "O with stroke and acute keeps its stroke"},
            {0x01FD, text{0x00E6}, "ae with acute keeps ae"},
            {0x212A, text{'K'}, "KELVIN SIGN"},
            {0x03AC, text{0x03B1}, "alpha with tonos"},
            {0x0390, text{0x03B9}, "iota with dialytika and tonos"},
            {0x1FF7, text{0x03C9}, "omega with perispomeni and ypogegrammeni"},
            {0x03C2, text{0x03C3}, "final sigma"},
            {0x03D0, text{0x03B2}, "beta symbol"},
            {0x0450, text{0x0435}, "ie with grave"},
            {0x045E, text{0x0443}, "short u"},
            {0x0490, text{0x0413}, "GHE with upturn, by its name"},
            {0x0493, text{0x0433}, "ghe with stroke, by its name"},
            {0x049B, text{0x043A}, "ka with descender, by its name"},
        },
        call);
}

TEST_F(Transliterate, LigaturesBecomeTheirLetters) {
    // One character may become several values here, and case is kept letter by letter: U+01C4,
    // U+01C5 and U+01C6 give DZ, Dz and dz.
    check_cases(
        {
            {0xFB00, text{'f', 'f'}, "ff"},
            {0xFB01, text{'f', 'i'}, "fi"},
            {0xFB03, text{'f', 'f', 'i'}, "ffi"},
            {0xFB04, text{'f', 'f', 'l'}, "ffl"},
            {0xFB05, text{'s', 't'}, "long s t"},
            {0x1E9E, text{'S', 'S'}, "capital sharp s"},
            {0x01C4, text{'D', 'Z'}, "DZ with caron"},
            {0x01C5, text{'D', 'z'}, "Dz with caron"},
            {0x01C6, text{'d', 'z'}, "dz with caron"},
            {0x01C9, text{'l', 'j'}, "lj"},
        },
        call);
}

// KS X 1001 rows 8 and 9 have these letters; the engine writes them as they are.
TEST_F(Transliterate, LettersInKsx1001AreRefused) {
    // Upper and lower case can differ: U+0111 is refused here because KS X 1001 has it, while its
    // capital U+0110 is missing there and becomes D in the test above.
    check_cases(
        {
            {0x00DF, std::nullopt, "sharp s"},
            {0x0152, std::nullopt, "OE"},
            {0x0153, std::nullopt, "oe"},
            {0x00C6, std::nullopt, "AE"},
            {0x00E6, std::nullopt, "ae"},
            {0x00D8, std::nullopt, "O with stroke"},
            {0x00F8, std::nullopt, "o with stroke"},
            {0x0141, std::nullopt, "L with stroke"},
            {0x0142, std::nullopt, "l with stroke"},
            {0x0111, std::nullopt, "d with stroke"},
            {0x00D0, std::nullopt, "ETH"},
            {0x0131, std::nullopt, "dotless i"},
            {0x014B, std::nullopt, "eng"},
            {0x03B1, std::nullopt, "alpha"},
            {0x0451, std::nullopt, "io"},
            {0x0419, std::nullopt, "SHORT I"},
        },
        call);
}

// ---- Punctuation and signs

TEST_F(Transliterate, PunctuationBecomesItsNearestForm) {
    // A result may be empty, ASCII or a KS X 1001 sign. The currency signs go to their fullwidth
    // forms, and the three zero width characters must be accepted with an empty text, not refused.
    check_cases(
        {
            {0x00A0, text{' '}, "no-break space"},
            {0x2002, text{' '}, "en space"},
            {0x2003, text{' '}, "em space"},
            {0x2009, text{' '}, "thin space"},
            {0x202F, text{' '}, "narrow no-break space"},
            {0x200B, text{}, "zero width space"},
            {0x200D, text{}, "zero width joiner"},
            {0xFEFF, text{}, "zero width no-break space"},
            {0x2010, text{'-'}, "hyphen"},
            {0x2013, text{'-'}, "en dash"},
            {0x2212, text{'-'}, "minus sign"},
            {0x2014, text{0x2015}, "em dash"},
            {0x2E3B, text{0x2015, 0x2015, 0x2015}, "three-em dash"},
            {0x201A, text{','}, "single low-9 quotation mark"},
            {0x201E, text{',', ','}, "double low-9 quotation mark"},
            {0x201B, text{0x2018}, "single high-reversed-9 quotation mark"},
            {0x201F, text{0x201C}, "double high-reversed-9 quotation mark"},
            {0x2039, text{'<'}, "single left-pointing angle quotation mark"},
            {0x00BB, text{'>', '>'}, "right-pointing double angle quotation mark"},
            {0x30FB, text{0x00B7}, "katakana middle dot"},
            {0x2022, text{0x00B7}, "bullet"},
            {0x20A9, text{0xFFE6}, "won sign"},
            {0x00A2, text{0xFFE0}, "cent sign"},
            {0x00A5, text{0xFFE5}, "yen sign"},
            {0x00A9, text{'(', 'C', ')'}, "copyright sign"},
            {0x00B5, text{0x03BC}, "micro sign"},
            {0x2044, text{'/'}, "fraction slash"},
        },
        call);
}

// ---- Refusals

TEST_F(Transliterate, OtherCharactersAreRefused) {
    // Two different reasons lead to a refusal: the character is writable as it is, or there is
    // nothing to replace it with. The values past U+10FFFF check that a lookup by value stays
    // within its tables.
    check_cases(
        {
            {0x0000, std::nullopt, "NUL"},
            {'A', std::nullopt, "ASCII"},
            {0x007F, std::nullopt, "DEL"},
            {0x0080, std::nullopt, "C1 control"},
            {0x0301, std::nullopt, "combining acute accent alone"},
            {0x0378, std::nullopt, "unassigned in the Greek block"},
            {0x0456, std::nullopt, "Byelorussian-Ukrainian i: no base letter in KS X 1001"},
            {0x00B7, std::nullopt, "middle dot, in KS X 1001"},
            {0x2015, std::nullopt, "horizontal bar, in KS X 1001"},
            {0xFFE6, std::nullopt, "fullwidth won sign, in KS X 1001"},
            {0x3131, std::nullopt, "compatibility jamo, in KS X 1001"},
            {0x3164, std::nullopt, "Hangul filler, in KS X 1001"},
            {0x4E00, std::nullopt, "Hanja, in KS X 1001"},
            {0x4E02, std::nullopt, "ideograph outside KS X 1001"},
            {0x3042, std::nullopt, "Hiragana, in KS X 1001"},
            {0xE000, std::nullopt, "private use"},
            {0xF700, std::nullopt, "user-defined area"},
            {0xD800, std::nullopt, "surrogate"},
            {0xFFFD, std::nullopt, "replacement character"},
            {0x1D400, std::nullopt, "mathematical bold capital A"},
            {0x1F600, std::nullopt, "emoji"},
            {0x10FFFF, std::nullopt, "the last code point"},
            {0x110000, std::nullopt, "past the last code point"},
            {0xFFFFFFFF, std::nullopt, "all ones"},
        },
        call);
}

// The engine passes one character; a longer or shorter buffer has no reading.
TEST_F(Transliterate, InputOtherThanOneCharacterIsRefused) {
    EXPECT_FALSE(call(text{}));
    EXPECT_FALSE(call(text{0x00E9, 0x00E9}));
    EXPECT_FALSE(call(text{0xB620, 0x00E9}));

    // Lengths of 3 and 5 bytes can't be made through call, which multiplies by the size of a
    // value, so the buffers are set up by hand. U+00E9 is accepted at length 4, so only the length
    // can cause these refusals.
    auto in = std::make_unique<uint32_t[]>(1);
    in[0] = 0x00E9;
    auto out = std::make_unique<uint32_t[]>(OUT_CAPACITY);
    size_t out_len = 0;
    EXPECT_EQ(fn_(out.get(), &out_len, in.get(), 3), 0);
    EXPECT_EQ(fn_(out.get(), &out_len, in.get(), 5), 0);
}

// ---- Every code point

// The text of c's entry, found by a search of the sorted table rather than through its
// index; nothing where c has none.
std::optional<text> table_entry(uint32_t c) {
    const translit_entry *end = translit_tbl + translit_tbl_len;
    const translit_entry *e = std::lower_bound(
        translit_tbl, end, c, [](const translit_entry &x, uint32_t v) { return x.ucs4 < v; });
    if (e == end || e->ucs4 != c) {
        return std::nullopt;
    }
    // text_len counts values, not bytes. An entry with length 0 gives an empty text, which differs
    // from the nullopt of a missing entry.
    return text(e->text, e->text + e->text_len);
}

// Whatever the plug-in answers for any value fits the engine's output area, is writable
// in KS X 1001 or ASCII, and differs from the character itself; whatever KS X 1001 or
// ASCII can write is refused. Outside the syllables the answer is the value's own entry,
// or a refusal where it has none.
TEST_F(Transliterate, EveryCodePointIsRefusedOrBecomesWritableText) {
    // Runs one value past the last code point. The tests inside are ASSERT, so a systematic
    // mistake stops at the first value instead of printing a message for each of over a million.
    for (uint32_t c = 0; c <= UCS4_LAST + 1; ++c) {
        const std::optional<text> got = call(c);
        // All of ASCII counts here, control characters and DEL included, although writable()
        // doesn't accept those as output.
        if (c < 0x80 || in_ksx1001(c)) {
            ASSERT_FALSE(got) << hex(c) << " is writable but became " << hex(*got);
        }
        if (c < SYLLABLE_FIRST || c > SYLLABLE_LAST) {
            // Compares the optionals themselves: two refusals are equal, but a refusal and an
            // empty text are not. Syllables are left out because the composition test above covers
            // them.
            ASSERT_EQ(got, table_entry(c)) << hex(c);
        }
        if (!got) {
            continue;
        }
        // all_of is true for an empty text, so the zero width characters pass.
        ASSERT_TRUE(std::all_of(got->begin(), got->end(), writable))
            << hex(c) << " became " << hex(*got);
        ASSERT_NE(*got, text{c}) << hex(c) << " became itself";
    }
}

// ---- The tables themselves

TEST_F(Transliterate, EveryTableEntryIsReachedAndWritable) {
    ASSERT_GT(translit_tbl_len, 0u);
    for (size_t i = 0; i < translit_tbl_len; ++i) {
        const translit_entry &e = translit_tbl[i];
        SCOPED_TRACE("entry " + std::to_string(i) + " " + hex(e.ucs4));
        if (i > 0) {
            // Strict order is what the binary search in table_entry relies on. It also rules out
            // duplicates, of which a search by value would find only one.
            ASSERT_LT(translit_tbl[i - 1].ucs4, e.ucs4) << "not strictly ascending";
        }
        // Must hold before the text is copied, because text_len decides how far the next line
        // reads.
        ASSERT_LE(e.text_len, ENTRY_TEXT_MAX);
        const text expected(e.text, e.text + e.text_len);
        EXPECT_TRUE(std::all_of(expected.begin(), expected.end(), writable)) << hex(expected);
        // The plug-in has to refuse such values, so an entry for one would contradict the refusal
        // tests.
        EXPECT_FALSE(e.ucs4 < 0x80 || in_ksx1001(e.ucs4)) << "an entry for a writable value";
        const std::optional<text> got = call(e.ucs4);
        ASSERT_TRUE(got) << "refused";
        EXPECT_EQ(*got, expected) << hex(*got);
    }
}

TEST_F(Transliterate, SyllableJamoTablesAreInKsx1001) {
    // std::equal takes its length from the first range, so lead_jamo needs at least as many
    // elements as LEADS; the same goes for tail_jamo and TAILS below.
    EXPECT_TRUE(std::equal(LEADS.begin(), LEADS.end(), lead_jamo));
    for (size_t v = 0; v < VOWEL_COUNT; ++v) {
        EXPECT_EQ(vowel_jamo[v], FIRST_VOWEL + v) << "vowel " << v;
    }
    EXPECT_TRUE(std::equal(TAILS.begin(), TAILS.end(), tail_jamo));
    EXPECT_TRUE(std::all_of(LEADS.begin(), LEADS.end(), in_ksx1001));
    EXPECT_TRUE(std::all_of(TAILS.begin(), TAILS.end(), in_ksx1001));
}

// ---- The shared object

std::set<std::string> exported_symbols(const char *path) {
    // Reads the names from the file itself, since dlsym can only confirm a name one already knows
    // and wouldn't reveal an extra export.
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<char> image((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // A file that can't be opened gives an empty image and ends here. The empty set then fails the
    // caller's comparison, so a wrong path doesn't pass as a clean result.
    if (image.size() < sizeof(Elf64_Ehdr)) {
        return names;
    }
    Elf64_Ehdr header;
    // Copied out with memcpy, as are the sections and symbols below, because the byte buffer
    // promises no alignment for these structures.
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shoff + size_t{header.e_shnum} * sizeof(Elf64_Shdr) > image.size()) {
        return names;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), image.data() + header.e_shoff,
                sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr &section : sections) {
        // Only the dynamic symbol table matters, as that is what the loader resolves against; a
        // full symbol table would list internal names too. sh_link is the index of the section
        // holding this table's names.
        if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) {
            continue;
        }
        const Elf64_Shdr &strings = sections[section.sh_link];
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= section.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + section.sh_offset + off, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            // Undefined symbols are imports, such as C library functions, and local ones can't be
            // seen from outside. This also drops the table's first entry, which ELF reserves as
            // undefined.
            if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) &&
                strings.sh_offset + sym.st_name < image.size()) {
                // st_name is an offset into the string section, where the name runs up to its NUL.
                names.insert(image.data() + strings.sh_offset + sym.st_name);
            }
        }
    }
    return names;
}

TEST(TranslitObject, ExportsOnlyTransliterate) {
    // Comparing whole sets makes an additional export fail as well as a missing one. The name is
    // written out here, so a changed TRANSLIT_SYMBOL alone can't alter what is expected.
    EXPECT_EQ(exported_symbols(CJKV_TRANSLIT_SO), std::set<std::string>{"transliterate"});
}

} // namespace
