// The KS X 1001 unit: its fast subsets against its complete mapping, over every BMP value and
// every 94 x 94 code, and the two directions of the complete mapping against each other.
#include "encodings/ksx1001.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

std::optional<uint32_t> code_of(uint32_t v) {
    uint32_t code = 0;
    if (!ksx1001_code_of(v, &code))
        return std::nullopt;
    return code;
}

std::optional<uint32_t> value_of(uint32_t code) {
    uint32_t value = 0;
    if (!ksx1001_value_of(code, &value))
        return std::nullopt;
    return value;
}

bool in_user_defined_area(uint32_t v) {
    return v >= 0xF700 && v <= 0xF7BB;
}

// The user-defined rows 0x49 and 0x7E, whose values are computed, but for the five syllables
// at the end of row 0x49, which the table holds.
bool computed_code(uint32_t code) {
    const uint32_t row = code >> 8;
    return (row == 0x49 && code < 0x497A) || row == 0x7E;
}

// The two-level lookup gives the complete mapping's code everywhere but in the user-defined
// area, where it gives none.
TEST(Ksx1001, TableLookupIsTheCompleteMappingOutsideTheUserDefinedArea) {
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const auto code = code_of(v);
        const uint32_t expected = code && !in_user_defined_area(v) ? *code : 0;
        ASSERT_EQ(uni2inc_lookup(v), expected) << "U+" << std::hex << v;
    }
}

// The Hangul table gives, over the whole of its range, the complete mapping's code with its
// bytes swapped and the top bits set, and 0 where that has none.
TEST(Ksx1001, HangulTableIsTheCompleteMappingOverItsRange) {
    for (uint32_t i = 0; i < UNI2INC_HANGUL_LEN; ++i) {
        const uint32_t v = UNI2INC_HANGUL_FIRST + i;
        const auto code = code_of(v);
        const uint32_t expected = code ? ((*code >> 8) | (*code & 0xFF) << 8 | 0x8080) : 0;
        ASSERT_EQ(uni2inc_hangul_tbl[i], expected) << "U+" << std::hex << v;
    }
}

// The code index gives the complete mapping's value for every code outside the computed
// user-defined codes, and 0 where that has none; the computed codes are empty in it.
TEST(Ksx1001, CodeIndexIsTheCompleteMappingOutsideTheComputedCodes) {
    for (uint32_t row = 0x21; row <= 0x7E; ++row)
        for (uint32_t cell = 0x21; cell <= 0x7E; ++cell) {
            const uint32_t code = row << 8 | cell;
            const auto value = value_of(code);
            ASSERT_EQ(computed_code(code), value && in_user_defined_area(*value))
                << std::hex << "0x" << code;
            const uint32_t expected = value && !computed_code(code) ? *value : 0;
            ASSERT_EQ(inc2uni_tbl[(row - 0x21) * INC2UNI_SIDE + (cell - 0x21)], expected)
                << std::hex << "0x" << code;
        }
}

// Every code with a value is that value's code, and every value with a code is that code's
// value, but for U+F759..U+F75D: their computed codes, 0x497A..0x497E, are the five
// syllables' in the table, and give those back.
TEST(Ksx1001, TheTwoDirectionsAreInverses) {
    size_t codes = 0;
    for (uint32_t row = 0x21; row <= 0x7E; ++row)
        for (uint32_t cell = 0x21; cell <= 0x7E; ++cell) {
            const uint32_t code = row << 8 | cell;
            if (const auto value = value_of(code)) {
                ++codes;
                ASSERT_EQ(code_of(*value), code) << std::hex << "0x" << code;
            }
        }
    EXPECT_EQ(codes, EUC2UNI_TBL_LEN + 188 - 5);

    size_t values = 0;
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const auto code = code_of(v);
        if (!code)
            continue;
        ++values;
        const auto back = value_of(*code);
        ASSERT_TRUE(back.has_value()) << "U+" << std::hex << v;
        if (v >= 0xF759 && v <= 0xF75D)
            EXPECT_EQ(back, inc2uni_tbl[(0x49 - 0x21) * INC2UNI_SIDE + (v - 0xF759 + 0x59)])
                << "U+" << std::hex << v;
        else
            ASSERT_EQ(back, v) << "U+" << std::hex << v;
    }
    EXPECT_EQ(values, UNI2EUC_TBL_LEN + 188);
}

// What is not a 7-bit code of the 94 x 94 set has no value, the EUC form included; what is not
// a BMP value outside ASCII has no code.
TEST(Ksx1001, OutsideTheSetNothingMaps) {
    for (const uint32_t code : {0x0u, 0x41u, 0x2020u, 0x207Fu, 0x2120u, 0x217Fu, 0x7F21u, 0x497Fu,
                                0x7E7Fu, 0xB0A1u, 0xA121u, 0x30A1u, 0x13021u})
        EXPECT_EQ(value_of(code), std::nullopt) << std::hex << "0x" << code;
    EXPECT_EQ(value_of(0x2121), 0x3000u);
    EXPECT_EQ(value_of(0x7E7E), 0xF7BBu);
    for (const uint32_t v : {0x0u, 0x41u, 0x7Fu, 0xF7BCu, 0xF8FFu, 0x1AC00u, 0x14E00u, 0x10F700u,
                             0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(code_of(v), std::nullopt) << "U+" << std::hex << v;
    EXPECT_EQ(code_of(0xAC00), 0x3021u);
    EXPECT_EQ(code_of(0xF700), 0x4921u);
}

} // namespace
