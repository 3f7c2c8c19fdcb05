// The reverse module's conversion calls (_icv_iconv, the fast path from ISO-2022-KR to
// UTF-8) against the generic engine (_generic_iconv) on a second conversion of the same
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
using fast_path_differential::run_in_step;

const std::string D = "\x1B$)C";
const std::string SO = "\x0E";
const std::string SI = "\x0F";

// Pieces of the random streams: what the fast path takes (ASCII runs long and short, shift
// functions, designators, pairs with table values of two- and three-byte UTF-8 forms), and
// everything it hands to the engine.
const std::vector<std::string> PIECES = {
    "A",
    " ",
    "\r\n",
    "The quick brown fox jumps over", // longer than one 16-byte block
    "0123456789ABCDEF",
    "IL--41",
    "NI--C3",
    "IL--0E",
    "IL--4",
    "I",
    "N",
    std::string("\0", 1),
    std::string("ab\0cd", 5),
    SO,
    SI,
    D,
    SO + "0!0\"0#" + SI,    // three syllables
    SO + D + "0!" + SI,     // a designator while shifted out
    "0!",                   // a syllable or two ASCII bytes, by the shift state
    "H~",                   // the last syllable
    "J!",                   // Hanja
    "!!",                   // U+3000
    "!$",                   // U+00B7: a two-byte form
    "%A",                   // Greek
    "I!",                   // the user-defined row 0xC9: computed by the engine
    "Iz",                   // 0xC9FA, a syllable the table holds
    "~~",                   // the user-defined row 0xFE
    "/!",                   // an empty row
    "\"h",                  // 0xA2E8, a code without a value
    "\x21",                 // half a pair
    SO + "0" + SI + "XY\n", // pairs broken by a shift function, a designator, a line end
    SO + "0" + D + "0\"",
    SO + "0\r",
    "\x7F", // DEL: ASCII, or illegal while shifted out
    "\x80",
    "\xFF",
    "\x1B$)D",
    "\x1B"
    "A",
    "\x1B$)",
    "\x1B\x1B$)C",
};
const std::vector<std::string> TAILS = {"\x1B", "\x1B$", "\x1B$)", "0", SO + "0", "IL--"};

TEST(ReverseFastPath, EveryFlagCombinationAndCutGivesWhatTheEngineGives) {
    std::mt19937 rng(1557);
    fast_path_differential::every_flag_combination(reverse_module(), PIECES, TAILS, rng);
}

// The source's saved state word, which the fast path no longer keeps, is garbage before every
// call of the module (and of the engine in a mixed conversion): the calls, E2BIG retries and
// cuts inside sequences included, still give what a conversion that keeps it gives, as the
// engine saves afresh in front of each character before it puts the word back from it.
TEST(ReverseFastPath, GarbageInTheSavedStateBetweenCallsChangesNothing) {
    std::mt19937 rng(1557);
    fast_path_differential::every_flag_combination(reverse_module(), PIECES, TAILS, rng,
                                                   fast_path_differential::saved_copies::scrambled);
}

// Long streams of what the fast path takes, Korean words between spaces and punctuation as
// the forward module writes them, with rare pieces it hands to the engine, so that its runs
// cross 16-byte blocks and buffer ends in every way.
TEST(ReverseFastPath, LongStreamsGiveWhatTheEngineGive) {
    std::mt19937 rng(2022);
    const std::vector<std::string> words = {
        "a", "Hello, world. ", " ", "\n", "0!", "G Q!", "J!l$", "!$", "H~0\"", "%A%B", "IzI{"};
    const std::vector<std::string> rare = {
        "\x80", std::string("\0", 1), "I!", "/!", "\x1B$)D", "IL--41", "NI--", D};
    int failing_runs = 0;
    for (int i = 0; i < 400 && failing_runs < 5; ++i) {
        std::string text = D;
        bool shifted_out = false;
        for (size_t n = rng() % 300; n > 0; --n) {
            const bool pairs = rng() % 2 != 0;
            if (pairs != shifted_out)
                text += pairs ? SO : SI;
            shifted_out = pairs;
            if (rng() % 40 == 0) {
                text += rare[rng() % rare.size()];
            } else if (pairs) {
                for (size_t k = 1 + rng() % 12; k > 0; --k)
                    text += words[4 + rng() % (words.size() - 4)];
            } else {
                text += words[rng() % 4];
            }
        }
        if (shifted_out)
            text += SI;
        const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
        failing_runs += fast_path_differential::run_in_step(reverse_module(), flags, i % 5 == 4,
                                                            text, rng) != 0;
    }
}

// One call over streams the fast path takes whole, with every output size up to twice
// their length.
TEST(ReverseFastPath, EveryOutputSizeGivesWhatTheEngineGives) {
    std::string hangul = D + SO, words = D, ascii, symbols = D + SO;
    for (int i = 0; i < 60; ++i) {
        hangul += std::string{static_cast<char>(0x30 + i % 25), static_cast<char>(0x21 + i)};
        words += SO + "GQ!Q" + SI + (i % 5 == 4 ? ".\n" : " ");
        ascii += static_cast<char>(0x20 + i);
        symbols += i % 2 ? "!$" : "%A";
    }
    hangul += SI;
    symbols += SI;
    for (const std::string &text : {hangul, words, ascii, symbols})
        for (uint32_t flags : {0u, static_cast<uint32_t>(ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX)})
            EXPECT_EQ(fast_path_differential::every_output_size(reverse_module(), flags, text), 0);
}

// What lies between two Korean words, or inside one, where the block loop, which finds the
// pairs of 64 bytes from the shift functions, must stop or go on: each at every place of a
// block, with every output size.
TEST(ReverseFastPath, BetweenWordsAtEveryPlaceOfABlockGivesWhatTheEngineGives) {
    const std::vector<std::string> between = {
        SI + SO,                                        // no ASCII
        SI + "Hello, world. Hello, world. Hello!" + SO, // more ASCII than two copies of 16 bytes
        SO + "0!" + SO,                                 // SO while shifted out
        SI + "a" + SI + "bc" + SO,                      // SI while shifted in
        SI + "a" + SO + SI + "b" + SO,                  // SO right before SI
        SI + "a" + D + "b" + SO,                        // a designator while shifted in
        SI + "IL--41" + SO,                             // a hex escape under the restore flags
        SI + "\x80" + SO,                               // a byte no ASCII run takes
        "0" + SI + " " + SO,                            // half a pair
        "/!",                                           // a pair without a table value
    };
    // Starts and ends shifted out.
    const std::string words = "GQ!Q0\"" + SI + " " + SO + "J!l$%A" + SI + ".\n" + SO + "H~!$";
    for (const std::string &b : between)
        for (size_t place = 0; place < 66; ++place) {
            const std::string text =
                D + std::string(place, 'a') + SO + words + b + words + words + words + SI;
            // The flag stops ASCII runs at I, and changes nothing else here.
            EXPECT_EQ(fast_path_differential::every_output_size(reverse_module(),
                                                                ILLEGAL_RESTORE_HEX, text),
                      0)
                << "place " << place;
        }
}

} // namespace
