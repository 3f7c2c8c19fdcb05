// The fast paths from EUC-KR and from CP949 to UTF-8 (through test modules that bind each
// pair with its fast path) against the generic engine on a second conversion of the same
// module: over random streams, every flag combination, string mode, random cuts of the
// input and the output and every output size, each call of the two gives the same bytes,
// result, errno, position, bytes after the output and state afterwards.
#include "fastpath/fast_path_differential.h"
#include "support/behaviour_flags.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using fast_path_differential::every_output_size;

// Pieces of the random streams: what the fast path takes (ASCII runs long and short, pairs
// of KS X 1001 with values of two- and three-byte UTF-8 forms, pairs of CP949's extension),
// and everything it hands to the engine: every class of illegal input that the readers know
// (bytes that start no code, a lead byte broken by a byte outside its trail range, pairs
// without a value), the computed user-defined rows, hex escapes and NULs.
const std::vector<std::string> PIECES = {
    "A",
    " ",
    ":",
    "\r\n",
    "The quick brown fox jumps over", // longer than one 16-byte block
    "0123456789ABCDEF",
    "IL--41",
    "NI--C3",
    "IL--B0", // the escape of a lead byte
    "IL--4",
    "I",
    "N",
    std::string("\0", 1),
    std::string("ab\0cd", 5),
    "\x7F",
    "\xB0\xA1", // the first syllable
    "\xC8\xFE", // the last syllable of KS X 1001
    "\xCA\xA1", // Hanja
    "\xFD\xFE", // the last Hanja
    "\xA1\xA1", // U+3000
    "\xA1\xA4", // U+00B7: a two-byte form
    "\xA5\xC1", // Greek
    "\xA4\xD4", // the Hangul filler
    "\xA2\xE8", // a code without a value
    "\xAD\xA1", // an empty row
    "\xC9\xA1", // the user-defined row 0xC9: computed by the engine
    "\xC9\xFA", // a syllable that the table holds in that row
    "\xFE\xFE", // the user-defined row 0xFE
    "\x81\x41", // CP949's extension: its first code
    "\xC6\x52", // its last
    "\xC6\x53", // past its last: no value
    "\xA1\x41", // a syllable of the extension behind a KS X 1001 lead byte
    "\xA0\xFE",
    "\x81\x5B", // a trail byte in a gap of the extension's ranges
    "\x81\x80",
    "\xC7\x41", // a trail byte of the extension behind a lead byte without one
    "\xC7\x81", // a trail byte that is itself a lead byte of CP949
    "\xA1"
    "A", // a lead byte broken by ASCII
    "\xA1\x80",
    "\xA1\xFF",
    "\x80",
    "\xFF",
    "\xFE",
    "\xC9",
    "\xB0\xA1\xB0", // a lead byte broken by the next pair
};
// Lead bytes cut off by the end of the input.
const std::vector<std::string> TAILS = {"\xB0", "\x81", "\xA1", "\xC7", "\xFE", "IL--", "\x81\x81"};

class DoubleByteReverseFastPath : public ::testing::TestWithParam<const char *> {
  protected:
    const module_under_test &module() const {
        static const module_under_test euckr(ICV_TEST_EUCKR_TO_UTF8);
        static const module_under_test cp949(ICV_TEST_CP949_TO_UTF8);
        return std::string(GetParam()) == "EUC-KR" ? euckr : cp949;
    }
};

TEST_P(DoubleByteReverseFastPath, EveryFlagCombinationAndCutGivesWhatTheEngineGives) {
    std::mt19937 rng(1001);
    fast_path_differential::every_flag_combination(module(), PIECES, TAILS, rng);
}

// The shapes of the benchmark's texts in these encodings, long enough that the runs cross
// 16-byte blocks and buffer ends in every way: prose, Hangul alone, Hanja and symbols, a
// glossary (runs of two to five pairs between one or two ASCII bytes), ASCII; with rare
// damaged pieces among them.
std::string shaped_stream(std::mt19937 &rng, size_t words) {
    const std::vector<std::vector<std::string>> shapes = {
        {"\xC7\xD1\xB1\xDB", " ", ", ", "\xB9\xAE\xBC\xAD\xB8\xA6", ".\n", "\x81\x41\xB0\xA1"},
        {"\xB0\xA1", "\xB3\xAA", "\xB4\xD9", "\xC8\xFE", "\xC6\x52"},
        {"\xCA\xA1", "\xFD\xFE", "\xA1\xA1", "\xA1\xA4", "\xA5\xC1", "\xA6\xA1"},
        {"\xB0\xA1\xBC\xB1:", "\xCA\xA1\xCA\xA2:\n", "-", "\xC7\xCF\xB4\xD9"},
        {"The quick brown fox ", "jumps", " over the lazy dog. "},
    };
    const std::vector<std::string> rare = {"\x80",
                                           "\xA2\xE8",
                                           "\xC9\xA1",
                                           "IL--41",
                                           "\xA1"
                                           "A",
                                           "\xC7\x81",
                                           std::string("\0", 1),
                                           "N"};
    const auto &shape = shapes[rng() % shapes.size()];
    std::string text;
    for (size_t n = 0; n < words; ++n)
        text += rng() % 50 == 0 ? rare[rng() % rare.size()] : shape[rng() % shape.size()];
    return text;
}

TEST_P(DoubleByteReverseFastPath, LongStreamsOfEveryShapeGiveWhatTheEngineGives) {
    std::mt19937 rng(2350);
    int failing_runs = 0;
    for (int i = 0; i < 300 && failing_runs < 5; ++i) {
        const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
        failing_runs += fast_path_differential::run_in_step(
                            module(), flags, i % 5 == 4, shaped_stream(rng, rng() % 400), rng) != 0;
    }
    EXPECT_EQ(failing_runs, 0);
}

// One call over each shape with every output size up to twice its length, plain and under
// the flags that map illegal input, and over damaged input: each piece and each cut lead
// byte at every place of a 16-byte block.
TEST_P(DoubleByteReverseFastPath, EveryOutputSizeGivesWhatTheEngineGives) {
    std::mt19937 rng(8822);
    const uint32_t flag_words[] = {0, ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX, ILLEGAL_REPLACE_HEX,
                                   ILLEGAL_DISCARD};
    for (int i = 0; i < 10; ++i) {
        const std::string text = shaped_stream(rng, 60);
        for (const uint32_t flags : flag_words)
            EXPECT_EQ(every_output_size(module(), flags, text), 0);
    }
    const std::string word = "\xC7\xD1\xB1\xDB \xCA\xA1";
    for (const std::vector<std::string> *damaged : {&PIECES, &TAILS})
        for (const std::string &d : *damaged)
            for (size_t place = 0; place < 17; ++place) {
                const std::string text = std::string(place, 'a') + word + d + word;
                EXPECT_EQ(every_output_size(module(), ILLEGAL_DISCARD, text), 0) << place;
                EXPECT_EQ(every_output_size(module(), 0, text + std::string(place, 'b') + d), 0);
            }
}

INSTANTIATE_TEST_SUITE_P(Sources, DoubleByteReverseFastPath, ::testing::Values("EUC-KR", "CP949"));

} // namespace
