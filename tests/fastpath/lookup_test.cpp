// The generated lookup of the writers' mapping against the table it was derived from.
#include "encodings/ksx1001_tables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The lookup that the writers share gives, for every BMP value, what a search of
// uni2euc_tbl gives.
TEST(FastRoad, LookupAgreesWithTheTableForEveryBmpValue) {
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
TEST(FastRoad, HangulLookupAgreesWithTheTwoLevelLookup) {
    for (uint32_t i = 0; i < UNI2INC_HANGUL_LEN; ++i) {
        const uint32_t inc = uni2inc_lookup(UNI2INC_HANGUL_FIRST + i);
        const uint32_t expected = inc != 0 ? ((inc >> 8) | (inc & 0xFF) << 8 | 0x8080) : 0;
        ASSERT_EQ(uni2inc_hangul_tbl[i], expected) << "U+" << std::hex << UNI2INC_HANGUL_FIRST + i;
    }
}

} // namespace
