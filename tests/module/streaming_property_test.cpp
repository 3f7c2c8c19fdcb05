// Each module's promise to its callers: cutting the input and the output anywhere gives the
// bytes, the error and the error position of one call. Checked over random short texts
// made of every kind of character and escape fragment of the module's source, under random
// flag words.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <vector>

namespace {

// Pieces the random UTF-8 texts are made of.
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
    "\xEB\xA2\x94",     // U+B894, a syllable of row C9
    "\xE3\x85\xA4",     // U+3164, the Hangul filler
    "\xE2\x82\xA9",     // U+20A9, the won sign
    "\xC2\x80",         // U+0080, a C1 control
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

// The escape fragments and ASCII of every source.
const std::vector<std::string> ASCII_PIECES = {
    "A",    "z",    "0",    "4",     "b",      "I",      "L",      "N",    "-",
    "--",   "IL--", "NI--", "IL--B", "IL--B0", "NI--A1", "IL--4G", "\r\n", std::string("\0", 1),
    "\x0E", "\x0F", "\x1B",
};

// EUC-KR's codes and broken pairs; CP949's adds the extension's.
const std::vector<std::string> EUCKR_PIECES = {
    "\xB0\xA1", "\xC8\xFE", "\xC9\xFA", "\xC9\xA1", "\xFE\xFE", "\xA4\xD4",
    "\xA2\xE8", // a pair in range without a character
    "\xB0",     "\x80",     "\xFF",     "\xA1",
};
const std::vector<std::string> CP949_PIECES = {
    "\x81\x41", "\x8C\x63", "\xC6\x52", "\xC6\x53", "\xA1\x41", "\xC7\x41",
    "\x81\x30", "\x81",     "\xC9\xFA", "\xB0\xA1", "\x80",     "\xFF",
};
const std::vector<std::string> DOUBLE_BYTE_TAILS = {"\xB0", "\x81"};

const std::vector<std::string> ISO2022KR_PIECES = {
    "\x1B$)C", "\x0E", "\x0F", "\x1B", "\x30\x21", "\x49\x7A", "\x22\x68", "\x30", "\x80",
};
const std::vector<std::string> ISO2022KR_TAILS = {"\x1B", "\x1B$)", "\x0E\x30"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Flags that change conversions, and two bits that must change nothing.
const std::vector<uint32_t> FLAG_BITS = {
    ILLEGAL_DISCARD,     ILLEGAL_REPLACE_CHAR, ILLEGAL_REPLACE_HEX,
    ILLEGAL_RESTORE_HEX, NON_ID_DISCARD,       NON_ID_REPLACE_HEX,
    NON_ID_RESTORE_HEX,  NON_ID_TRANSLITERATE, SKIP_NUL,
    0x00800000};

// A module and the pieces of its random texts.
struct subject {
    const char *module;
    std::vector<std::string> pieces;
    std::vector<std::string> tails;
    int cases;
    bool shift_prefix = false; // as for same_stop: an ISO-2022-KR source
};

void PrintTo(const subject &s, std::ostream *os) {
    *os << s.module;
}

std::string random_text(std::mt19937 &rng, const subject &s) {
    std::uniform_int_distribution<size_t> length(0, 14);
    std::uniform_int_distribution<size_t> piece(0, s.pieces.size() - 1);
    std::string text;
    for (size_t n = length(rng); n > 0; --n)
        text += s.pieces[piece(rng)];
    if (rng() % 6 == 0)
        text += s.tails[rng() % s.tails.size()];
    return text;
}

uint32_t random_flags(std::mt19937 &rng) {
    uint32_t flags = 0;
    for (uint32_t bit : FLAG_BITS)
        if (rng() % 3 == 0)
            flags |= bit;
    return flags;
}

class StreamingProperty : public ::testing::TestWithParam<subject> {};

TEST_P(StreamingProperty, AnyCutsGiveWhatOneCallGives) {
    const subject &s = GetParam();
    const module_under_test &m = built_module(s.module);
    std::mt19937 rng(20261220);
    int failures = 0;
    for (int i = 0; i < s.cases && failures < 5; ++i) {
        const std::string text = random_text(rng, s);
        const uint32_t flags = random_flags(rng);
        const stream_outcome whole = convert_at_once(m, flags, text);
        const uint32_t seed = static_cast<uint32_t>(rng());
        std::mt19937 cuts(seed);
        const size_t max_in = 1 + cuts() % 8;
        const size_t max_out = 1 + cuts() % 9;
        const stream_outcome pieces = convert_in_pieces(
            m, flags, text, [&] { return 1 + cuts() % max_in; },
            [&] { return 1 + cuts() % max_out; });
        if (!same_stop(text, whole, pieces, s.shift_prefix)) {
            ++failures;
            ADD_FAILURE() << "text \"" << printable(text) << "\" flags 0x" << std::hex << flags
                          << std::dec << " cut seed " << seed << "\n  one call: \""
                          << printable(whole.out) << "\" error " << whole.error << " at "
                          << whole.error_pos << "\n  in pieces: \"" << printable(pieces.out)
                          << "\" error " << pieces.error << " at " << pieces.error_pos;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, StreamingProperty,
    ::testing::Values(
        subject{"UTF-8%ISO2022-KR", PIECES, TAILS, 30000},
        subject{"UTF-8%EUC-KR", PIECES, TAILS, 10000}, subject{"UTF-8%CP949", PIECES, TAILS, 10000},
        subject{"EUC-KR%UTF-8", joined(ASCII_PIECES, EUCKR_PIECES), DOUBLE_BYTE_TAILS, 10000},
        subject{"CP949%UTF-8", joined(ASCII_PIECES, CP949_PIECES), DOUBLE_BYTE_TAILS, 10000},
        subject{"EUC-KR%ISO2022-KR", joined(ASCII_PIECES, EUCKR_PIECES), DOUBLE_BYTE_TAILS, 10000},
        subject{"ISO2022-KR%EUC-KR", joined(ASCII_PIECES, ISO2022KR_PIECES), ISO2022KR_TAILS, 10000,
                true}),
    [](const auto &info) {
        std::string name;
        for (const char ch : std::string(info.param.module))
            if (std::isalnum(static_cast<unsigned char>(ch)))
                name += ch;
        return name;
    });

} // namespace
