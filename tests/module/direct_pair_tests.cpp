// ISO-2022-KR to EUC-KR and back go from code to code through the engine's direct converter;
// what they give must be what the road through UTF-8 gives: the source's module to UTF-8,
// then UTF-8 to the target's module. Compared over random texts of characters, codes
// without a character, illegal bytes, cut sequences and escape fragments, under every flag
// word.
#include "support/behaviour_flags.h"
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t RESTORE_FLAGS = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;

// The pieces of the source texts, common to both sources: text and escape fragments.
const std::vector<std::string> TEXT_PIECES = {
    "A",      "z",
    " ",      "\r\n",
    "0",      "4",
    "1",      "b",
    "-",      "IL--",
    "NI--",   "IL--41",
    "NI--42", "IL--B",
    "IL--B0", "IL--A1",
    "NIL--",  "IL--4G",
    "il--",   "\x01",
    "\x7F",   std::string("\0", 1),
};

const std::vector<std::string> ISO2022KR_PIECES = {
    "\x1B$)C",  "\x0E", "\x0F", "\x1B", "\x1B$",    "\x30\x21", "\x49\x7A", "\x49\x21", "\x7E\x7E",
    "\x22\x68", // a code without a character
    "\x24\x54", "\x30", "\x80", "\xFF", "\xB0\xA1",
};

const std::vector<std::string> EUCKR_PIECES = {
    "\xB0\xA1", "\xC9\xFA", "\xC9\xA1", "\xFE\xFE", "\xA4\xD4", "\xA2\xE8", "\xB0",
    "\x80",     "\xFF",     "\xA1",     "\x0E",     "\x0F",     "\x1B",     "\x1B$)C",
};

std::string random_text(std::mt19937 &rng, const std::vector<std::string> &source_pieces) {
    std::string text;
    for (size_t n = rng() % 10; n > 0; --n) {
        const std::vector<std::string> &from = rng() % 2 ? source_pieces : TEXT_PIECES;
        text += from[rng() % from.size()];
    }
    return text;
}

// The road: the source to UTF-8 with the flags for its input, then UTF-8 to the target with
// the restoration flags, which read the escapes of the text and write the bytes they stand
// for as the target's. The error is the first step's, as UTF-8 that a module wrote is
// always valid and every character of the one encoding has a code in the other.
stream_outcome through_utf8(const module_under_test &to_utf8, const module_under_test &from_utf8,
                            uint32_t flags, const std::string &input) {
    const stream_outcome first = convert_at_once(to_utf8, flags & ~RESTORE_FLAGS, input);
    stream_outcome second = convert_at_once(from_utf8, flags & RESTORE_FLAGS, first.out);
    EXPECT_EQ(second.error, 0) << describe(flags, input);
    second.error = first.error;
    second.error_pos = first.error_pos;
    return second;
}

// Where the road differs by construction, with restoration on: a hex escape that its first
// step writes for illegal input is text to the second, which restores it, while the direct
// conversion writes it out as an escape; and illegal input that the first step drops joins
// the pieces of an escape around it, which the second then restores, while to the direct
// conversion, as to every module, an escape broken by illegal input is no escape.
bool road_differs_by_construction(uint32_t flags) {
    if ((flags & RESTORE_FLAGS) == 0)
        return false;
    if (flags & ILLEGAL_DISCARD)
        return true;
    return (flags & ILLEGAL_RESTORE_HEX) && (flags & ILLEGAL_REPLACE_HEX) &&
           !(flags & ILLEGAL_REPLACE_CHAR);
}

struct direct_pair {
    const char *direct;
    const char *to_utf8;
    const char *from_utf8;
    const std::vector<std::string> *pieces;
};

void PrintTo(const direct_pair &p, std::ostream *os) {
    *os << p.direct;
}

class DirectPair : public ::testing::TestWithParam<direct_pair> {};

TEST_P(DirectPair, GivesWhatTheRoadThroughUtf8Gives) {
    const direct_pair &p = GetParam();
    const module_under_test &direct = built_module(p.direct);
    const module_under_test &to_utf8 = built_module(p.to_utf8);
    const module_under_test &from_utf8 = built_module(p.from_utf8);
    std::mt19937 rng(20261231);
    int failures = 0;
    for (uint32_t combination = 0; combination < BEHAVIOUR_FLAG_COMBINATIONS && failures < 5;
         ++combination) {
        const uint32_t flags = behaviour_flags_of(combination);
        if (road_differs_by_construction(flags))
            continue;
        for (int i = 0; i < 40 && failures < 5; ++i) {
            const std::string text = random_text(rng, *p.pieces);
            const stream_outcome got = convert_at_once(direct, flags, text);
            const stream_outcome road = through_utf8(to_utf8, from_utf8, flags, text);
            if (got != road) {
                ++failures;
                ADD_FAILURE() << describe(flags, text) << "\n  direct: " << describe(got)
                              << "\n  road:   " << describe(road);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Korean, DirectPair,
                         ::testing::Values(direct_pair{"ISO2022-KR%EUC-KR", "ISO2022-KR%UTF-8",
                                                       "UTF-8%EUC-KR", &ISO2022KR_PIECES},
                                           direct_pair{"EUC-KR%ISO2022-KR", "EUC-KR%UTF-8",
                                                       "UTF-8%ISO2022-KR", &EUCKR_PIECES}),
                         [](const auto &info) {
                             return info.param.direct[0] == 'I' ? "FromIso2022Kr" : "FromEucKr";
                         });

} // namespace
