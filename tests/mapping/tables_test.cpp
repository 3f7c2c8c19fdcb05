// The generated KS X 1001 tables against what their users rely on: counts, order,
// coverage by Unicode block, telling entries, and the tie between the two tables.

#include "encodings/ksx1001.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

namespace {

// Checks the generated tables as plain data, without calling the mapping functions. uni2euc_tbl
// holds pairs of Unicode value and EUC-KR code, and euc2uni_tbl holds the same pairs turned round.
// Order and range are tested on the arrays themselves, while lookups go through maps built from
// them by forward_map and reverse_map. Together the tests tie the two tables into a one-to-one
// mapping and then tie inc2uni_tbl, the index by row and cell, to euc2uni_tbl. The tests share no
// changing state and can run in any order.
static_assert(sizeof(uni2euc_tbl) == 8231 * 2 * sizeof(uint32_t));
static_assert(sizeof(euc2uni_tbl) == 8231 * 2 * sizeof(uint32_t));

// The shift keeps the bits above 16, so an oversized code fails on its row: 0x1A1A1 gives row
// 0x1A1, which is above 0xFE.
bool is_euc_kr_code(uint32_t code) {
    const uint32_t row = code >> 8, cell = code & 0xFF;
    return row >= 0xA1 && row <= 0xFE && cell >= 0xA1 && cell <= 0xFE;
}

// Looks at the row alone, 0xB0 to 0xC8. The five syllables at 0xC9FA to 0xC9FE are therefore left
// out, which is why 2350 codes are counted here but 2355 entries in the U+AC00 block.
bool is_hangul_syllable_code(uint32_t code) {
    const uint32_t row = code >> 8;
    return row >= 0xB0 && row <= 0xC8;
}

// emplace keeps the first pair of a repeated key, so a duplicate would vanish silently here. The
// strict order tests are what rule duplicates out.
std::map<uint32_t, uint32_t> forward_map() {
    std::map<uint32_t, uint32_t> m;
    for (const auto &e : uni2euc_tbl)
        m.emplace(e[0], e[1]);
    return m;
}

std::map<uint32_t, uint32_t> reverse_map() {
    std::map<uint32_t, uint32_t> m;
    for (const auto &e : euc2uni_tbl)
        m.emplace(e[0], e[1]);
    return m;
}

TEST(Ksx1001Tables, LengthsAreThoseOfTheSpecification) {
    EXPECT_EQ(UNI2EUC_TBL_LEN, 8231u);
    EXPECT_EQ(EUC2UNI_TBL_LEN, 8231u);
    EXPECT_EQ(std::size(uni2euc_tbl), UNI2EUC_TBL_LEN);
    EXPECT_EQ(std::size(euc2uni_tbl), EUC2UNI_TBL_LEN);
}

TEST(Ksx1001Tables, Uni2eucIsStrictlyAscendingByUnicodeValue) {
    // Starting at 1 keeps i - 1 in range. The strict comparison rejects equal neighbours as well
    // as swapped ones.
    for (size_t i = 1; i < UNI2EUC_TBL_LEN; ++i)
        ASSERT_LT(uni2euc_tbl[i - 1][0], uni2euc_tbl[i][0]) << "at index " << i;
}

TEST(Ksx1001Tables, Euc2uniIsStrictlyAscendingByCode) {
    for (size_t i = 1; i < EUC2UNI_TBL_LEN; ++i)
        ASSERT_LT(euc2uni_tbl[i - 1][0], euc2uni_tbl[i][0]) << "at index " << i;
}

TEST(Ksx1001Tables, EveryCodeIsAnEucKrCode) {
    for (const auto &e : uni2euc_tbl)
        EXPECT_TRUE(is_euc_kr_code(e[1])) << std::hex << "U+" << e[0] << " -> 0x" << e[1];
    for (const auto &e : euc2uni_tbl)
        EXPECT_TRUE(is_euc_kr_code(e[0])) << std::hex << "0x" << e[0];
}

TEST(Ksx1001Tables, NoEntryBelowA1InPrivateUseOrAboveBmp) {
    for (const auto &e : uni2euc_tbl) {
        const uint32_t v = e[0];
        EXPECT_GE(v, 0xA1u);
        EXPECT_FALSE(v >= 0xE000 && v <= 0xF8FF) << std::hex << "U+" << v;
        EXPECT_LE(v, 0xFFFFu);
    }
}

// Both ends of the range are inclusive.
struct Block {
    uint32_t first, last;
    size_t entries;
};

// Entries expected per Unicode block. U+3400..U+3D2D held Hangul in Unicode 1.1 only.
constexpr Block COVERAGE[] = {
    {0x00A1, 0x00FE, 32},   {0x0100, 0x2FFF, 438},  {0x3000, 0x33FF, 418}, {0x3400, 0x3D2D, 0},
    {0x4E00, 0x9FFF, 4620}, {0xAC00, 0xD7A3, 2355}, {0xF900, 0xFA0B, 268}, {0xFF01, 0xFFE6, 100},
};

TEST(Ksx1001Tables, CoverageByUnicodeBlock) {
    size_t total = 0;
    for (const Block &b : COVERAGE) {
        const size_t n =
            std::count_if(std::begin(uni2euc_tbl), std::end(uni2euc_tbl),
                          [&](const auto &e) { return e[0] >= b.first && e[0] <= b.last; });
        EXPECT_EQ(n, b.entries) << std::hex << "U+" << b.first << "..U+" << b.last;
        // Adds the expected count, not n. Since the blocks do not overlap and each count is
        // checked above, a sum of 8231 leaves no room for an entry outside them.
        total += b.entries;
    }
    // The blocks hold every entry.
    EXPECT_EQ(total, UNI2EUC_TBL_LEN);
}

TEST(Ksx1001Tables, FirstAndLastEntries) {
    EXPECT_EQ(uni2euc_tbl[0][0], 0x00A1u);
    EXPECT_EQ(uni2euc_tbl[0][1], 0xA2AEu);
    EXPECT_EQ(uni2euc_tbl[UNI2EUC_TBL_LEN - 1][0], 0xFFE6u);
    EXPECT_EQ(uni2euc_tbl[UNI2EUC_TBL_LEN - 1][1], 0xA3DCu);
    EXPECT_EQ(euc2uni_tbl[0][0], 0xA1A1u);
    EXPECT_EQ(euc2uni_tbl[0][1], 0x3000u);
    // The last Hanja, the last code of the published table.
    EXPECT_EQ(euc2uni_tbl[EUC2UNI_TBL_LEN - 1][0], 0xFDFEu);
}

// euc has both top bits set, unlike the 7-bit inc of the mapping tests: 0xA2AE here is 0x222E
// there.
struct Pair {
    uint32_t ucs4, euc;
};

// Telling entries, and the points on which mappings of KS X 1001 differ.
constexpr Pair TELLING[] = {
    {0x00A1, 0xA2AE}, {0xFFE6, 0xA3DC}, {0x3000, 0xA1A1}, {0xAC00, 0xB0A1}, {0x4E00, 0xECE9},
    {0xF900, 0xCBD0}, {0x00B7, 0xA1A4}, {0x2015, 0xA1AA}, {0x223C, 0xA1AD}, {0xFF5E, 0xA2A6},
    {0x3164, 0xA4D4}, {0x20AC, 0xA2E6}, {0x00AE, 0xA2E7}, {0xB894, 0xC9FA}, {0xC330, 0xC9FB},
    {0xC3BC, 0xC9FC}, {0xC4D4, 0xC9FD}, {0xCB2C, 0xC9FE}, {0xD79D, 0xC8FE},
};

TEST(Ksx1001Tables, TellingEntries) {
    const auto fwd = forward_map();
    for (const Pair &p : TELLING) {
        auto it = fwd.find(p.ucs4);
        // Must stop the test on a miss, because the next line dereferences the iterator.
        ASSERT_NE(it, fwd.end()) << std::hex << "U+" << p.ucs4;
        EXPECT_EQ(it->second, p.euc) << std::hex << "U+" << p.ucs4;
    }
    // Added to KS X 1001 in 2002; not part of this table.
    EXPECT_EQ(fwd.count(0x327E), 0u);
    EXPECT_EQ(reverse_map().count(0xA2E8), 0u);
}

TEST(Ksx1001Tables, Euc2uniHoldsTheDistinctCodesOfUni2euc) {
    std::set<uint32_t> codes;
    for (const auto &e : uni2euc_tbl)
        codes.insert(e[1]);
    // The set drops repeats, so reaching the full length means that no two Unicode values share a
    // code.
    EXPECT_EQ(codes.size(), EUC2UNI_TBL_LEN);
    std::set<uint32_t> reverse_codes;
    for (const auto &e : euc2uni_tbl)
        reverse_codes.insert(e[0]);
    EXPECT_EQ(codes, reverse_codes);
}

TEST(Ksx1001Tables, Euc2uniValuesMapBackToTheirCode) {
    const auto fwd = forward_map();
    for (const auto &e : euc2uni_tbl) {
        auto it = fwd.find(e[1]);
        ASSERT_NE(it, fwd.end()) << std::hex << "0x" << e[0] << " -> U+" << e[1];
        // With equal lengths and distinct codes, finding every reversed pair in the forward table
        // makes the two tables exact inverses.
        EXPECT_EQ(it->second, e[0]) << std::hex << "0x" << e[0] << " -> U+" << e[1];
    }
}

TEST(Ksx1001Tables, EveryCodeHasOneValue) {
    std::map<uint32_t, int> values_of;
    for (const auto &e : uni2euc_tbl)
        ++values_of[e[1]];
    for (const auto &[code, n] : values_of)
        EXPECT_EQ(n, 1) << std::hex << "0x" << code;
    EXPECT_EQ(values_of.size(), UNI2EUC_TBL_LEN);
}

// Every cell of the 94 x 94 index, the first and last rows and cells included, says what
// euc2uni_tbl says of its code.
TEST(Ksx1001Tables, CodeIndexHoldsEuc2uniByRowAndCell) {
    const auto rev = reverse_map();
    for (uint32_t row = 0; row < INC2UNI_SIDE; ++row)
        for (uint32_t cell = 0; cell < INC2UNI_SIDE; ++cell) {
            // Row 15, cell 0 gives 0xB0A1, stored at index 15 * 94 + 0 = 1410, where U+AC00 is
            // expected.
            const uint32_t code = ((0xA1 + row) << 8) | (0xA1 + cell);
            const auto it = rev.find(code);
            // 0 marks a cell without a code. It cannot be confused with a mapped value, as the
            // table starts at U+00A1.
            EXPECT_EQ(inc2uni_tbl[row * INC2UNI_SIDE + cell], it == rev.end() ? 0 : it->second)
                << std::hex << "0x" << code;
        }
}

TEST(Ksx1001Tables, HangulSyllableCodesMapToTheAc00Block) {
    size_t n = 0;
    for (const auto &e : euc2uni_tbl) {
        if (!is_hangul_syllable_code(e[0]))
            continue;
        ++n;
        EXPECT_GE(e[1], 0xAC00u) << std::hex << "0x" << e[0];
        EXPECT_LE(e[1], 0xD7A3u) << std::hex << "0x" << e[0];
    }
    // 25 full rows of 94 cells. The count also keeps the loop from passing with nothing checked.
    EXPECT_EQ(n, 2350u);
}

TEST(Ksx1001Tables, RowsHoldThePublishedCounts) {
    size_t symbols = 0, hangul = 0, hanja = 0, user = 0, other = 0;
    for (const auto &e : euc2uni_tbl) {
        const uint32_t row = e[0] >> 8;
        if (row >= 0xA1 && row <= 0xAC)
            ++symbols;
        else if (row >= 0xB0 && row <= 0xC8)
            ++hangul;
        else if (row >= 0xCA && row <= 0xFD)
            ++hanja;
        else if (row == 0xC9 && e[0] >= 0xC9FA)
            ++user;
        else
            ++other;
    }
    EXPECT_EQ(symbols, 988u);
    EXPECT_EQ(hangul, 2350u);
    // 52 full rows of 94 cells, equal to the 4620 unified and 268 compatibility ideographs of
    // COVERAGE.
    EXPECT_EQ(hanja, 4888u);
    EXPECT_EQ(user, 5u); // 0xC9FA..0xC9FE
    // Catches codes in rows 0xAD to 0xAF, in row 0xFE and in row 0xC9 below 0xC9FA.
    EXPECT_EQ(other, 0u);
}

} // namespace
