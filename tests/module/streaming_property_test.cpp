// The module's promise to its callers: cutting the input and the output anywhere gives the
// bytes, the error and the error position of one call. Checked over random short texts
// made of every kind of character and escape fragment, under random flag words.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Pieces the random texts are made of.
const std::vector<std::string> PIECES = {
    "A",
    "z",
    " ",
    "\r\n",
    "0",
    "4",
    "1",
    "b",
    "G",
    "I",
    "L",
    "N",
    "-",
    "--",
    "IL--",
    "NI--",
    "IL--4",
    "NI--C3",
    "IL--41",
    "NI--a9",
    "il--41",
    "IL--4G",
    "NIL--",
    "\xEA\xB0\x80",     // U+AC00, Hangul in KS X 1001
    "\xED\x9E\x9D",     // U+D79D, the last KS X 1001 syllable
    "\xE4\xB8\x80",     // U+4E00, Hanja
    "\xE3\x80\x80",     // U+3000, ideographic space
    "\xEF\xBF\xA6",     // U+FFE6, fullwidth won
    "\xC3\xA9",         // U+00E9, not representable
    "\xED\x9E\xA3",     // U+D7A3, a syllable outside KS X 1001
    "\xF0\x9F\x98\x80", // U+1F600
    "\xEF\xBF\xBD",     // U+FFFD
    "\xFF",
    "\x80",
    "\xC0\xAF",
    "\xE0\x80\xAF",
    "\xC3"
    "A",
    "\xE2\x82"
    "x",
    std::string("\0", 1),
    "\x0E",
    "\x0F",
    "\x1B",
};
// Pieces that may only end a text: input that stops inside a character.
const std::vector<std::string> TAILS = {"\xE4", "\xE4\xB8", "\xF0\x9F\x98", "\xC3"};

// Flags that change conversions, and two bits that must change nothing.
const std::vector<uint32_t> FLAG_BITS = {
    ILLEGAL_DISCARD,     ILLEGAL_REPLACE_CHAR, ILLEGAL_REPLACE_HEX,
    ILLEGAL_RESTORE_HEX, NON_ID_DISCARD,       NON_ID_REPLACE_HEX,
    NON_ID_RESTORE_HEX,  NON_ID_TRANSLITERATE, SKIP_NUL,
    0x00800000};

std::string random_text(std::mt19937 &rng) {
    std::uniform_int_distribution<size_t> length(0, 14);
    std::uniform_int_distribution<size_t> piece(0, PIECES.size() - 1);
    std::string text;
    for (size_t n = length(rng); n > 0; --n)
        text += PIECES[piece(rng)];
    if (rng() % 6 == 0)
        text += TAILS[rng() % TAILS.size()];
    return text;
}

uint32_t random_flags(std::mt19937 &rng) {
    uint32_t flags = 0;
    for (uint32_t bit : FLAG_BITS)
        if (rng() % 3 == 0)
            flags |= bit;
    return flags;
}

TEST(StreamingProperty, AnyCutsGiveWhatOneCallGives) {
    std::mt19937 rng(20261220);
    constexpr int CASES = 30000;
    int failures = 0;
    for (int i = 0; i < CASES && failures < 5; ++i) {
        const std::string text = random_text(rng);
        const uint32_t flags = random_flags(rng);
        const stream_outcome whole = convert_at_once(forward_module(), flags, text);
        const uint32_t seed = static_cast<uint32_t>(rng());
        std::mt19937 cuts(seed);
        const size_t max_in = 1 + cuts() % 8;
        const size_t max_out = 1 + cuts() % 9;
        const stream_outcome pieces = convert_in_pieces(
            forward_module(), flags, text, [&] { return 1 + cuts() % max_in; },
            [&] { return 1 + cuts() % max_out; });
        if (pieces != whole) {
            ++failures;
            ADD_FAILURE() << "text \"" << printable(text) << "\" flags 0x" << std::hex << flags
                          << std::dec << " cut seed " << seed << "\n  one call: \""
                          << printable(whole.out) << "\" error " << whole.error << " at "
                          << whole.error_pos << "\n  in pieces: \"" << printable(pieces.out)
                          << "\" error " << pieces.error << " at " << pieces.error_pos;
        }
    }
}

} // namespace
