// The generated lookups of the fast paths against the tables and mapping they were derived
// from.
#include "encodings/CP949.h"
#include "encodings/ISO2022-KR.h"
#include "encodings/ksx1001.h"
#include "modules/cp949_to_utf8_table.h"
#include "modules/iso2022kr_to_utf8_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The lookup that the writers share gives, for every BMP value, what a search of
// uni2euc_tbl gives.
TEST(FastPath, LookupAgreesWithTheTableForEveryBmpValue) {
    const auto *end = uni2euc_tbl + UNI2EUC_TBL_LEN;
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const auto *e =
            std::lower_bound(uni2euc_tbl, end, v, [](const uint32_t(&entry)[2], uint32_t key) {
                return entry[0] < key;
            });
        const uint32_t expected = e != end && (*e)[0] == v ? ((*e)[1] & 0x7F7F) : 0;
        ASSERT_EQ(uni2inc_lookup(v), expected) << "U+" << std::hex << v;
    }
}

// The Hangul lookup gives, for every value it holds, the two-level lookup's inc with its
// bytes swapped and marked, and 0 where that has none.
TEST(FastPath, HangulLookupAgreesWithTheTwoLevelLookup) {
    for (uint32_t i = 0; i < UNI2INC_HANGUL_LEN; ++i) {
        const uint32_t inc = uni2inc_lookup(UNI2INC_HANGUL_FIRST + i);
        const uint32_t expected = inc != 0 ? ((inc >> 8) | (inc & 0xFF) << 8 | 0x8080) : 0;
        ASSERT_EQ(uni2inc_hangul_tbl[i], expected) << "U+" << std::hex << UNI2INC_HANGUL_FIRST + i;
    }
}

// The reverse fast path's direct table gives, for each of the 94 x 94 codes, the UTF-8 bytes of
// the value the reader's mapping gives, and is empty where the mapping gives none or
// computes it (the user-defined rows 0x49 and 0x7E, but for the five syllables at the end
// of row 0x49), which the fast path leaves to the engine.
// The UTF-8 bytes of a two- or three-byte form as a direct table entry: the first two
// bytes, the last one and the count.
uint32_t utf8_entry(uint32_t v) {
    return v < 0x800
               ? (0xC0 | v >> 6) | (0x80 | (v & 0x3F)) << 8 | (0x80 | (v & 0x3F)) << 16 | 2u << 24
               : (0xE0 | v >> 12) | (0x80 | (v >> 6 & 0x3F)) << 8 | (0x80 | (v & 0x3F)) << 16 |
                     3u << 24;
}

TEST(ReverseFastPath, DirectTableAgreesWithTheMappingForEveryCode) {
    size_t filled = 0;
    for (uint32_t row = 0x21; row <= 0x7E; ++row)
        for (uint32_t cell = 0x21; cell <= 0x7E; ++cell) {
            const uint32_t inc = row << 8 | cell;
            const uint32_t entry = ksx1001_utf8_tbl[(row - 0x21) * KSX1001_CELLS + (cell - 0x21)];
            uint32_t v = 0;
            size_t len = 0;
            const bool mapped = iso2022kr_inc_to_ucs4(&v, &len, inc) > 0;
            const bool computed = (row == 0x49 && cell < 0x7A) || row == 0x7E;
            uint32_t expected = 0;
            if (mapped && !computed) {
                ASSERT_GE(v, 0x80u) << std::hex << inc;
                ASSERT_LT(v, 0x10000u) << std::hex << inc;
                expected = utf8_entry(v);
                ++filled;
            }
            ASSERT_EQ(entry, expected) << "code 0x" << std::hex << inc;
        }
    EXPECT_EQ(filled, EUC2UNI_TBL_LEN);
}

// The CP949 fast paths' syllable table gives every syllable the code that the writer's
// mapping gives it, KS X 1001's or the extension's, its lead in the low byte.
TEST(Cp949FastPath, SyllableTableAgreesWithTheMappingForEverySyllable) {
    for (uint32_t i = 0; i < CP949_SYLLABLE_COUNT; ++i) {
        const uint32_t v = CP949_SYLLABLE_FIRST + i;
        uint32_t code = 0;
        ASSERT_EQ(ucs4_to_cp949_inc(&code, &v, sizeof v), 4) << std::hex << v;
        ASSERT_EQ(cp949_syllable_bytes_tbl[i], (code >> 8) | (code & 0xFF) << 8) << std::hex << v;
    }
}

// The CP949 reverse fast path's direct table of the extension gives each code of the
// extension's byte ranges the UTF-8 bytes of the value the reader's mapping gives, and is
// empty where that gives none or the code is KS X 1001's (ksx1001_utf8_tbl has those).
TEST(Cp949FastPath, ExtensionTableAgreesWithTheMappingForEveryCode) {
    size_t filled = 0;
    for (uint32_t lead = CP949_LEAD_FIRST; lead <= CP949_EXT_LEAD_LAST; ++lead)
        for (uint32_t trail = CP949_TRAIL_FIRST; trail <= CP949_TRAIL_LAST; ++trail) {
            const uint32_t inc = lead << 8 | trail;
            uint32_t v = 0;
            size_t len = 0;
            const bool ksx1001 = lead >= 0xA1 && trail >= 0xA1;
            const bool mapped = !ksx1001 && cp949_inc_to_ucs4(&v, &len, inc) > 0;
            filled += mapped;
            ASSERT_EQ(cp949_ext_utf8_tbl[(lead - CP949_LEAD_FIRST) * CP949_TRAIL_SPAN +
                                         (trail - CP949_TRAIL_FIRST)],
                      mapped ? utf8_entry(v) : 0)
                << "code 0x" << std::hex << inc;
        }
    EXPECT_EQ(filled, CP949_SYLLABLE_COUNT - 2350);
}

} // namespace
