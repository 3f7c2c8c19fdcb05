// The fast paths of the direct pair, ISO-2022-KR to EUC-KR and back, against the generic
// engine on a second conversion of the same module: over random streams, every flag
// combination, string mode, random cuts of the input and the output and every output size,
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

const std::string DESIGNATOR = "\x1b$)C";
const std::string SO = "\x0e";
const std::string SI = "\x0f";

// A direction's pieces: what its fast path takes (ASCII runs long and short, pairs of
// Hangul, Hanja and symbols, and for ISO-2022-KR the shift functions and the designator in
// front of them), and everything it hands to the engine: every class of illegal input that
// the readers know, cut pairs, codes without a character, the computed user-defined rows,
// stray SO, SI and ESC, hex escapes and NULs. Tails: input cut off inside a character or a
// sequence.
struct direction {
    const char *name;
    const char *module;
    std::vector<std::string> pieces;
    std::vector<std::string> tails;
    // The words of the benchmark's text shapes in this encoding: prose, Hangul alone, Hanja
    // and symbols, a glossary, ASCII; and the rare damaged pieces among them.
    std::vector<std::vector<std::string>> shapes;
    std::vector<std::string> rare;
};

// An ISO-2022-KR word: the pairs (7-bit form) behind SO, and SI after them.
std::string shifted(const std::string &pairs) {
    return SO + pairs + SI;
}

const direction &to_euckr() {
    static const direction d{
        "ISO2022KR_to_EUCKR",
        ICV_TEST_ISO2022KR_TO_EUCKR,
        {"A",
         " ",
         ":",
         "\r\n",
         "The quick brown fox jumps over",
         "0123456789ABCDEF",
         "IL--41",
         "NI--C3",
         "IL--4",
         "I",
         "N",
         std::string("\0", 1),
         "\x7F",
         DESIGNATOR,
         SO,
         SI,
         shifted("\x30\x21"),
         shifted("\x48\x7E"),
         shifted("\x4A\x21\x7D\x7E"),
         shifted("\x21\x21\x21\x24\x25\x41"),
         shifted("\x30\x21\x30\x22\x30\x23\x30\x24"),
         "\x30\x21", // a pair, or two ASCII bytes, as the shift state has it
         "\x22\x68", // a code without a character
         "\x2D\x21", // an empty row
         "\x49\x21", // the user-defined row 0x49: computed by the engine
         "\x49\x7A",
         "\x7E\x7E",
         "\x30\x7F",
         "\x30\x20",
         "\x30\x0F",
         "\x30" + SO,
         "\x1b",
         "\x1b$",
         "\x1b$)",
         "\x1b$)D",
         "\x1b(B",
         "\x80",
         "\xB0\xA1",
         "\xFF",
         DESIGNATOR + DESIGNATOR,
         SO + SO,
         SI + SI,
         SO + SI},
        {"\x30", "\x1b", "\x1b$", "\x1b$)", SO + "\x30", "IL--", DESIGNATOR + SO},
        {{shifted("\x47\x51\x31\x5B"), " ", ", ", shifted("\x39\x2E\x3C\x2D\x38\x26"), ".\n"},
         {shifted("\x30\x21\x33\x2A\x34\x59\x48\x7E")},
         {shifted("\x4A\x21\x7D\x7E\x21\x21\x21\x24\x25\x41\x26\x21"), " "},
         {shifted("\x30\x21\x3C\x31") + ":", shifted("\x4A\x21\x4A\x22") + ":\n", "-"},
         {"The quick brown fox ", "jumps", " over the lazy dog. "}},
        {"\x80", shifted("\x22\x68"), shifted("\x49\x21"), "IL--41", "\x1b", SO + "\x30" + SI,
         std::string("\0", 1), "N", DESIGNATOR}};
    return d;
}

const direction &to_iso2022kr() {
    static const direction d{
        "EUCKR_to_ISO2022KR",
        ICV_TEST_EUCKR_TO_ISO2022KR,
        {"A",
         " ",
         ":",
         "\r\n",
         "The quick brown fox jumps over",
         "0123456789ABCDEF",
         "IL--41",
         "NI--C3",
         "IL--B0",
         "IL--4",
         "I",
         "N",
         std::string("\0", 1),
         "\x7F",
         "\xB0\xA1",
         "\xC8\xFE",
         "\xCA\xA1",
         "\xFD\xFE",
         "\xA1\xA1",
         "\xA1\xA4",
         "\xA5\xC1",
         "\xB0\xA1\xB0\xA2\xB0\xA3\xB0\xA4\xB0\xA5\xB0\xA6\xB0\xA7\xB0\xA8\xB0\xA9",
         "\xA2\xE8", // a code without a character
         "\xAD\xA1", // an empty row
         "\xC9\xA1", // the user-defined row 0xC9: computed by the engine
         "\xC9\xFA",
         "\xFE\xFE",
         "\xA1\x41",
         "\xA0\xFE",
         "\xA1\x80",
         "\xA1\xFF",
         "\xA1"
         "A",
         "\x80",
         "\xFF",
         "\xFE",
         "\xB0\xA1\xB0",
         SO,
         SI,
         "\x1b",
         DESIGNATOR},
        {"\xB0", "\xA1", "\xFE", "IL--"},
        {{"\xC7\xD1\xB1\xDB", " ", ", ", "\xB9\xAE\xBC\xAD\xB8\xA6", ".\n"},
         {"\xB0\xA1", "\xB3\xAA", "\xB4\xD9", "\xC8\xFE"},
         {"\xCA\xA1", "\xFD\xFE", "\xA1\xA1", "\xA1\xA4", "\xA5\xC1", "\xA6\xA1"},
         {"\xB0\xA1\xBC\xB1:", "\xCA\xA1\xCA\xA2:\n", "-", "\xC7\xCF\xB4\xD9"},
         {"The quick brown fox ", "jumps", " over the lazy dog. "}},
        {"\x80", "\xA2\xE8", "\xC9\xA1", "IL--41",
         "\xA1"
         "A",
         std::string("\0", 1), "N", SO}};
    return d;
}

class DirectPairFastPath : public ::testing::TestWithParam<const direction *> {
  protected:
    const direction &dir() const { return *GetParam(); }
    const module_under_test &module() const {
        static const module_under_test forward(to_euckr().module);
        static const module_under_test reverse(to_iso2022kr().module);
        return GetParam() == &to_euckr() ? forward : reverse;
    }

    std::string shaped_stream(std::mt19937 &rng, size_t words) const {
        const auto &shape = dir().shapes[rng() % dir().shapes.size()];
        std::string text;
        for (size_t n = 0; n < words; ++n)
            text += rng() % 50 == 0 ? dir().rare[rng() % dir().rare.size()]
                                    : shape[rng() % shape.size()];
        return text;
    }
};

TEST_P(DirectPairFastPath, EveryFlagCombinationAndCutGivesWhatTheEngineGives) {
    std::mt19937 rng(1557);
    fast_path_differential::every_flag_combination(module(), dir().pieces, dir().tails, rng);
}

// The saved copies of the state words are the engine's scratch: the fast paths neither read
// nor need them.
TEST_P(DirectPairFastPath, ScrambledSavedCopiesGiveWhatTheEngineGives) {
    std::mt19937 rng(2022);
    fast_path_differential::every_flag_combination(module(), dir().pieces, dir().tails, rng,
                                                   fast_path_differential::saved_copies::scrambled);
}

TEST_P(DirectPairFastPath, LongStreamsOfEveryShapeGiveWhatTheEngineGives) {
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
// the flags that map illegal input, and over damaged input: each piece and each tail at
// every place of a 16-byte block.
TEST_P(DirectPairFastPath, EveryOutputSizeGivesWhatTheEngineGives) {
    std::mt19937 rng(8836);
    const uint32_t flag_words[] = {0, ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX, ILLEGAL_REPLACE_HEX,
                                   ILLEGAL_DISCARD};
    for (int i = 0; i < 10; ++i) {
        const std::string text = shaped_stream(rng, 60);
        for (const uint32_t flags : flag_words)
            EXPECT_EQ(every_output_size(module(), flags, text), 0);
    }
    const std::string word = dir().shapes[0][0] + " " + dir().shapes[2][0];
    for (const std::vector<std::string> *damaged : {&dir().pieces, &dir().tails})
        for (const std::string &d : *damaged)
            for (size_t place = 0; place < 17; ++place) {
                const std::string text = std::string(place, 'a') + word + d + word;
                EXPECT_EQ(every_output_size(module(), ILLEGAL_DISCARD, text), 0) << place;
                EXPECT_EQ(every_output_size(module(), 0, text + std::string(place, 'b') + d), 0);
            }
}

INSTANTIATE_TEST_SUITE_P(Directions, DirectPairFastPath,
                         ::testing::Values(&to_euckr(), &to_iso2022kr()),
                         [](const auto &info) { return std::string(info.param->name); });

} // namespace
