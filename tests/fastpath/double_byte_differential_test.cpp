// The fast paths from UTF-8 to EUC-KR and to CP949 (through test modules that bind each
// pair with its fast path) against the generic engine on a second conversion of the same
// module: over random texts, every flag combination (transliteration through the plug-in
// included), string mode, random cuts of the input and the output and every output size,
// each call of the two gives the same bytes, result, errno, position, bytes after the output
// and state afterwards.
#include "fastpath/fast_path_differential.h"
#include "support/behaviour_flags.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using fast_path_differential::every_output_size;

std::string utf8(uint32_t v) {
    std::string s;
    if (v < 0x80) {
        s += static_cast<char>(v);
    } else if (v < 0x800) {
        s += static_cast<char>(0xC0 | (v >> 6));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        s += static_cast<char>(0xE0 | (v >> 12));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (v >> 18));
        s += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    }
    return s;
}

// What the fast path takes (ASCII runs long and short, Hangul of KS X 1001 and of CP949's
// extension, Hanja, symbols of two and three bytes), and everything it hands to the engine
// or maps through its steps: every class of illegal input that the UTF-8 reader knows,
// characters without a code, the computed user-defined area, hex escapes and NULs.
const std::vector<std::string> PIECES = {
    "A",
    " ",
    ":",
    "\r\n",
    "The quick brown fox jumps over", // longer than one 16-byte block
    "0123456789ABCDEF",
    "IL--41",
    "NI--C3",
    "IL--4",
    "N",
    "NIL--4F", // escapes that begin inside letters that may begin one
    "NI-NI--7E",
    "I",
    std::string("\0", 1),
    std::string("ab\0cd", 5),
    "\x7F",
    utf8(0xAC00),
    utf8(0xD79D),
    utf8(0xAC02), // a syllable of CP949's extension: no code in EUC-KR
    utf8(0xD7A3), // the last syllable, the extension's last code
    utf8(0xB894), // a syllable that the KS X 1001 mapping places in row 0xC9
    utf8(0x3400), // no code
    utf8(0x4E00), // Hanja
    utf8(0xF900),
    utf8(0x3000),
    utf8(0xFFE6),
    utf8(0x00A1), // two-byte form with a code
    utf8(0x0391), // Greek capital alpha
    utf8(0x0410), // Cyrillic capital A
    utf8(0xF700), // user-defined area: computed by the engine
    utf8(0xF7BB),
    utf8(0x00E9), // no code
    utf8(0x0080), // a C1 control: no code
    utf8(0x20A9), // the won sign: no code
    utf8(0xD800), // a surrogate reads as a character without a code
    utf8(0xFFFD),
    utf8(0x1F600),
    "\xF4\x90\x80\x80",     // above U+10FFFF: read as a character without a code
    "\xF0\x8F\xBF\xBF",     // overlong four-byte form
    "\xF8\x88\x80\x80\x80", // five-byte form
    "\x80",
    "\xFF",
    "\xFE",
    "\xC0\xAF",
    "\xC1\xBF",
    "\xE0\x80\xAF", // overlong three-byte form
    "\xE0\x82\xA1", // overlong form of U+00A1, which has a code
    "\xE0\x90\x90", // overlong form of U+0410, which has a code
    "\xC3"
    "A", // lead byte without its continuation
    "\xEA\xB0"
    "A",
    "\xEA\xB0\xEA\xB0\x80",
    "\xC2", // in runs: each broken by the next
    "\xE0\x80",
    "\xF0\x90\x80",
};
// Forms cut off by the end of the input, at every cut.
const std::vector<std::string> TAILS = {"\xEA", "\xEA\xB0", "\xF0\x9F\x98", "\xC3",     "\xE2\x82",
                                        "\xF0", "\xF0\x9F", "\xE4",         "\xE4\xB8", "\xD7"};

class DoubleByteFastPath : public ::testing::TestWithParam<const char *> {
  protected:
    const module_under_test &module() const {
        static const module_under_test euckr(ICV_TEST_UTF8_TO_EUCKR);
        static const module_under_test cp949(ICV_TEST_UTF8_TO_CP949);
        return std::string(GetParam()) == "EUC-KR" ? euckr : cp949;
    }
};

TEST_P(DoubleByteFastPath, EveryFlagCombinationAndCutGivesWhatTheEngineGives) {
    std::mt19937 rng(949);
    fast_path_differential::every_flag_combination(module(), PIECES, TAILS, rng);
}

// The shapes of the benchmark's texts, long enough that the runs cross 16-byte blocks and
// buffer ends in every way: prose (Korean words between spaces and punctuation), Hangul
// alone, Hanja and symbols, a glossary (runs of two to five double-byte characters between
// one or two ASCII bytes), ASCII; with rare damaged or uncoded pieces among them.
std::string shaped_text(std::mt19937 &rng, size_t words) {
    const std::vector<std::vector<std::string>> shapes = {
        {utf8(0xD55C) + utf8(0xAE00), " ", ", ", utf8(0xBB38) + utf8(0xC11C) + utf8(0xB97C), ".\n"},
        {utf8(0xAC00), utf8(0xB098), utf8(0xB2E4), utf8(0xD7A3), utf8(0xAC01)},
        {utf8(0x6F22), utf8(0x5B57), utf8(0x3000), utf8(0x00B7), utf8(0x0391), utf8(0x2500)},
        {utf8(0xAC00) + utf8(0xC120) + ":", utf8(0x67B6) + utf8(0x7DDA) + ":\n", "-",
         utf8(0xD558) + utf8(0xB2E4)},
        {"The quick brown fox ", "jumps", " over the lazy dog. "},
    };
    const std::vector<std::string> rare = {"\x80",       utf8(0xE9), utf8(0xAC02),
                                           utf8(0xF700), "IL--41",   std::string("\0", 1),
                                           "\xE0\x80",   "N"};
    const auto &shape = shapes[rng() % shapes.size()];
    std::string text;
    for (size_t n = 0; n < words; ++n)
        text += rng() % 50 == 0 ? rare[rng() % rare.size()] : shape[rng() % shape.size()];
    return text;
}

TEST_P(DoubleByteFastPath, LongTextsOfEveryShapeGiveWhatTheEngineGives) {
    std::mt19937 rng(2350);
    int failing_runs = 0;
    for (int i = 0; i < 300 && failing_runs < 5; ++i) {
        const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
        failing_runs += fast_path_differential::run_in_step(
                            module(), flags, i % 5 == 4, shaped_text(rng, rng() % 400), rng) != 0;
    }
    EXPECT_EQ(failing_runs, 0);
}

// One call over each shape with every output size up to twice its length, plain and under
// the flags that map the characters the loops do not take, and over damaged input: each
// illegal class and each cut form at every place of a 16-byte block.
TEST_P(DoubleByteFastPath, EveryOutputSizeGivesWhatTheEngineGives) {
    std::mt19937 rng(8822);
    const uint32_t flag_words[] = {0, ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX,
                                   ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX,
                                   ILLEGAL_DISCARD | NON_ID_DISCARD};
    for (int i = 0; i < 10; ++i) {
        const std::string text = shaped_text(rng, 60);
        for (const uint32_t flags : flag_words)
            EXPECT_EQ(every_output_size(module(), flags, text), 0);
    }
    const std::string word = utf8(0xD55C) + utf8(0xAE00) + " " + utf8(0x6F22);
    for (const std::vector<std::string> *damaged : {&PIECES, &TAILS})
        for (const std::string &d : *damaged)
            for (size_t place = 0; place < 17; ++place) {
                const std::string text = std::string(place, 'a') + word + d + word;
                EXPECT_EQ(every_output_size(module(), ILLEGAL_DISCARD, text), 0) << place;
                EXPECT_EQ(every_output_size(module(), 0, text + std::string(place, 'b') + d), 0);
            }
}

INSTANTIATE_TEST_SUITE_P(Targets, DoubleByteFastPath, ::testing::Values("EUC-KR", "CP949"));

} // namespace
