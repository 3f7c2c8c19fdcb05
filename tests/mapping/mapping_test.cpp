// The two KS X 1001 mapping functions on their edge cases and on the edges
// of the 94 x 94 table: first and last row and cell, and one past each. Each case is a row
// of data; NONE means "no mapping" (result 0, nothing written).

#include "mapping_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>

namespace {

using mapping_test::to_inc;
using mapping_test::to_ucs4;

constexpr std::optional<uint32_t> NONE = std::nullopt;

struct Case {
    uint32_t in;
    std::optional<uint32_t> out;
    const char *why;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.why;
}

// Test names: the input in hex, U_00A1 for a code point and inc_2121 for an inc.
std::string hex_name(const char *prefix, uint32_t value) {
    std::ostringstream os;
    os << prefix << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << value;
    return os.str();
}

// ucs4_to_iso2022kr_inc: UCS-4 value -> inc.
constexpr Case TO_INC_CASES[] = {
    // ASCII and control characters are their own inc.
    {0x0000, 0x00, "NUL"},
    {0x001B, 0x1B, "ESC is ASCII too"},
    {0x0041, 0x41, "A"},
    {0x007F, 0x7F, "DEL, the last ASCII value"},
    // Latin-1 without a code.
    {0x0080, NONE, "first C1 control"},
    {0x00A0, NONE, "NBSP, just below the first entry"},
    {0x00FF, NONE, "y diaeresis"},
    // Telling entries.
    {0x00A1, 0x222E, "first entry of uni2euc_tbl"},
    {0x00B7, 0x2124, "middle dot, settled as the published table does"},
    {0x2015, 0x212A, "horizontal bar"},
    {0x223C, 0x212D, "tilde operator"},
    {0xFF5E, 0x2226, "fullwidth tilde"},
    {0x3000, 0x2121, "ideographic space, first code of the table"},
    {0x20AC, 0x2266, "euro sign, added 1998"},
    {0x00AE, 0x2267, "registered sign, added 1998"},
    {0x327E, NONE, "circled Hangul ieung u, added 2002, not in this table"},
    {0x3164, 0x2454, "Hangul filler"},
    {0x20A9, NONE, "won sign: only fullwidth U+FFE6 has a code"},
    {0xFFE6, 0x235C, "fullwidth won, last entry of uni2euc_tbl"},
    {0xFFE7, NONE, "one past the last entry"},
    // Hangul syllables. U+3400..U+3D2D held them in Unicode 1.1 only (CJK Extension A
    // since 3.0): no code, not the syllables.
    {0xAC00, 0x3021, "first Hangul syllable"},
    {0x3400, NONE, "first value of the Unicode 1.1 Hangul block, not a syllable"},
    {0x3D2D, NONE, "last value of the Unicode 1.1 Hangul block, not a syllable"},
    {0x3D2E, NONE, "one past the Unicode 1.1 Hangul block"},
    {0xD79D, 0x487E, "last KS X 1001 Hangul syllable"},
    {0xAC02, NONE, "a syllable KS X 1001 does not encode"},
    {0xD7A3, NONE, "last Hangul syllable of Unicode"},
    // The syllables of row 0xC9.
    {0xB894, 0x497A, "first row-0xC9 syllable"},
    {0xC330, 0x497B, "row-0xC9 syllable"},
    {0xC3BC, 0x497C, "row-0xC9 syllable"},
    {0xC4D4, 0x497D, "row-0xC9 syllable"},
    {0xCB2C, 0x497E, "last row-0xC9 syllable"},
    // Hanja.
    {0x4E00, 0x6C69, "first unified ideograph"},
    {0xF900, 0x4B50, "first compatibility ideograph"},
    {0xFA0B, 0x7C29, "last compatibility ideograph"},
    {0xFA0C, NONE, "one past the compatibility ideographs"},
    // The user-defined area, computed.
    {0xF6FF, NONE, "one below the user-defined area"},
    {0xF700, 0x4921, "first user-defined value: row 0xC9, cell 0xA1"},
    {0xF759, 0x497A, "user-defined 0xC9FA, shared with U+B894"},
    {0xF75D, 0x497E, "last cell of row 0xC9"},
    {0xF75E, 0x7E21, "first cell of row 0xFE"},
    {0xF7BB, 0x7E7E, "last user-defined value"},
    {0xF7BC, NONE, "one past the user-defined area"},
    {0xF8FF, NONE, "last private-use value"},
    {0xE000, NONE, "first private-use value"},
    // Other values without a code.
    {0xD800, NONE, "a surrogate"},
    {0xFFFD, NONE, "replacement character"},
    {0xFFFF, NONE, "last BMP value"},
    {0x10000, NONE, "first value above the BMP"},
    {0x10FFFF, NONE, "last Unicode value"},
    {0x110000, NONE, "beyond Unicode"},
    {0x1AC00, NONE, "U+AC00 plus a plane: no truncation to 16 bits"},
    {0x1F700, NONE, "U+F700 plus a plane"},
    {0x10041, NONE, "A plus a plane"},
    {0x7FFFFFFF, NONE, "largest UCS-4 value"},
    {0xFFFFFFFF, NONE, "all ones"},
};

class ToInc : public testing::TestWithParam<Case> {};

TEST_P(ToInc, MapsAsSpecified) {
    const Case &c = GetParam();
    EXPECT_EQ(to_inc(c.in), c.out) << c.why << std::hex << ": U+" << c.in;
}

INSTANTIATE_TEST_SUITE_P(Ksx1001, ToInc, testing::ValuesIn(TO_INC_CASES),
                         [](const auto &info) { return hex_name("U_", info.param.in); });

// iso2022kr_inc_to_ucs4: inc -> UCS-4 value.
constexpr Case TO_UCS4_CASES[] = {
    {0x00, 0x0000, "NUL"},
    {0x41, 0x41, "A"},
    {0x7F, 0x7F, "DEL"},
    {0x80, NONE, "0x80 is neither ASCII nor a code"},
    {0xFF, NONE, "0xFF"},
    // First and last row and cell of the table, and one past each.
    {0x2121, 0x3000, "first row, first cell"},
    {0x2120, NONE, "first row, one before the first cell"},
    {0x217E, 0xFFE2, "first row, last cell"},
    {0x217F, NONE, "first row, one past the last cell"},
    {0x2021, NONE, "one before the first row"},
    {0x2266, 0x20AC, "euro sign"},
    {0x2267, 0x00AE, "registered sign"},
    {0x2268, NONE, "0xA2E8, added 2002, not in this table"},
    {0x2454, 0x3164, "Hangul filler"},
    {0x2D21, NONE, "unassigned row 0xAD"},
    {0x2F21, NONE, "unassigned row 0xAF"},
    {0x3021, 0xAC00, "first Hangul syllable: the U+AC00 block value"},
    {0x487E, 0xD79D, "last Hangul syllable"},
    {0x7D7E, 0x8A70, "last row of Hanja, last cell"},
    {0x7D21, 0x723B, "last row of Hanja, first cell"},
    // The user-defined rows, computed, and the five syllables.
    {0x4921, 0xF700, "row 0xC9, first cell"},
    {0x4979, 0xF758, "row 0xC9, last user-defined cell"},
    {0x497A, 0xB894, "0xC9FA is a syllable, not U+F759"},
    {0x497B, 0xC330, "0xC9FB"},
    {0x497C, 0xC3BC, "0xC9FC"},
    {0x497D, 0xC4D4, "0xC9FD"},
    {0x497E, 0xCB2C, "0xC9FE, the last cell of row 0xC9"},
    {0x7E21, 0xF75E, "row 0xFE, first cell"},
    {0x7E7E, 0xF7BB, "row 0xFE, last cell"},
    // Cells past the ends of the user-defined rows are no codes, although the offset
    // arithmetic alone would land them in the neighbouring row's values.
    {0x7E20, NONE, "row 0xFE, one before the first cell"},
    {0x7E7F, NONE, "row 0xFE, one past the last cell"},
    {0x497F, NONE, "row 0xC9, one past the last cell"},
    {0x4920, NONE, "row 0xC9, one before the first cell"},
    {0x4900, NONE, "row 0xC9, cell 0x00"},
    {0x14921, NONE, "a user-defined code with bits above 16 set"},
    // Out of range.
    {0x7F7F, NONE, "row and cell 0x7F"},
    {0x7F21, NONE, "one past the last row"},
    {0x8080, NONE, "0x8080: EUC-KR form of 0x0000"},
    {0x8181, NONE, "both bytes 0x81"},
    {0xA1A0, NONE, "EUC-KR form, one before the first cell"},
    {0xFFFF, NONE, "0xFFFF"},
    {0x10000, NONE, "above 16 bits"},
    {0xFFFFFFFF, NONE, "all ones (NO_CHAR_INC)"},
    {0xFFFF0000, NONE, "first composition code"},
};

class ToUcs4 : public testing::TestWithParam<Case> {};

TEST_P(ToUcs4, MapsAsSpecified) {
    const Case &c = GetParam();
    EXPECT_EQ(to_ucs4(c.in), c.out) << c.why << std::hex << ": 0x" << c.in;
}

INSTANTIATE_TEST_SUITE_P(Ksx1001, ToUcs4, testing::ValuesIn(TO_UCS4_CASES),
                         [](const auto &info) { return hex_name("inc_", info.param.in); });

TEST(Ksx1001Mapping, UcsToIncIgnoresTheLength) {
    // The function converts the first value only and does not look at the length.
    EXPECT_EQ(to_inc(0xAC00, 0), 0x3021u);
    EXPECT_EQ(to_inc(0xAC00, 8), 0x3021u);
    EXPECT_EQ(to_inc(0x41, 0), 0x41u);
    EXPECT_EQ(to_inc(0xF700, static_cast<size_t>(-1)), 0x4921u);
}

TEST(Ksx1001Mapping, UcsToIncReadsOnlyTheFirstValue) {
    const uint32_t ucs4[2] = {0x3000, 0x41};
    uint32_t inc = mapping_test::SENTINEL;
    EXPECT_EQ(ucs4_to_iso2022kr_inc(&inc, ucs4, sizeof ucs4), 4);
    EXPECT_EQ(inc, 0x2121u);
}

TEST(Ksx1001Mapping, UserDefinedAreaRoundTrips) {
    for (uint32_t e = 0; e < 188; ++e) {
        const uint32_t v = 0xF700 + e;
        const uint32_t inc = e < 94 ? 0x4900 | (0x21 + e) : 0x7E00 | (0x21 + e - 94);
        EXPECT_EQ(to_inc(v), inc) << "e = " << e;
        if (inc >= 0x497A && inc <= 0x497E)
            continue; // the five syllables of row 0xC9 own these codes
        EXPECT_EQ(to_ucs4(inc), v) << "e = " << e;
    }
}

TEST(Ksx1001Mapping, EucKrFormOfAnIncMapsToo) {
    // Step 2 sets both top bits, so the EUC-KR form reaches the same entry.
    EXPECT_EQ(to_ucs4(0xA1A1), 0x3000u);
    EXPECT_EQ(to_ucs4(0xB0A1), 0xAC00u);
    EXPECT_EQ(to_ucs4(0xC9A1), 0xF700u);
}

} // namespace
