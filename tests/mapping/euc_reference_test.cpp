// EUC-KR and CP949 in both directions against the peers: every byte and every pair with a
// first byte from 0x80 read through the descriptor's reader and mapping, and every BMP
// value mapped and written through its writer, compared with glibc's EUC-KR and CP949,
// CPython's euc_kr and cp949 and, when ICU is installed, ICU's EUC-KR (ibm-970) and
// windows-949.
//
// Where they part, the lists under "The judged differences" say what this module does and
// why; each entry must really be a difference from that peer, and the count of each list is
// fixed, so that a list can neither go stale nor grow unseen.

#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"

#include "euc_peers.h"
#include "full_table_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using namespace mapping_test;

// ---------------------------------------------------------------------------------------
// This module's side
// ---------------------------------------------------------------------------------------

// The value that exactly the bytes of x read as: one character, with a value.
MaybeValue module_decode(const encoding_desc &desc, uint32_t x) {
    unsigned char in[2];
    const size_t n = euc_peers::sequence_bytes(x, in);
    generic_iconv_state st{};
    uint32_t inc = SENTINEL;
    const int read = desc.read_char(&st, in, n, &inc);
    if (st._errno != 0 || read != static_cast<int>(n))
        return std::nullopt;
    uint32_t ucs4 = SENTINEL;
    size_t len = SENTINEL_LEN;
    if (desc.inc_to_ucs4(&ucs4, &len, inc) <= 0) {
        EXPECT_EQ(ucs4, SENTINEL) << show(x);
        EXPECT_EQ(len, SENTINEL_LEN) << show(x);
        return std::nullopt;
    }
    EXPECT_EQ(len, UCS4_VALUE_LEN) << show(x);
    return ucs4;
}

// The bytes that v is written as, packed.
MaybeValue module_encode(const encoding_desc &desc, uint32_t v) {
    uint32_t inc = SENTINEL;
    const int result = desc.ucs4_to_inc(&inc, &v, UCS4_VALUE_LEN);
    if (result != UCS4_VALUE_LEN) {
        EXPECT_EQ(result, 0) << show(v);
        EXPECT_EQ(inc, SENTINEL) << show(v);
        return std::nullopt;
    }
    generic_iconv_state st{};
    unsigned char out[MAX_BYTES_PER_INC];
    const int written = desc.output_char(&st, inc, out, sizeof out);
    EXPECT_GT(written, 0) << show(v) << " has inc " << show(inc) << ", which is not written";
    return euc_peers::pack_bytes(out, written > 0 ? static_cast<size_t>(written) : 0);
}

// ---------------------------------------------------------------------------------------
// The judged differences
// ---------------------------------------------------------------------------------------

constexpr uint32_t ROW_C9_CODES[5] = {0xC9FA, 0xC9FB, 0xC9FC, 0xC9FD, 0xC9FE};

// The user-defined rows C9 and FE, which no peer maps to U+F700 up.
std::optional<Exception> user_defined_code(uint32_t x) {
    const uint32_t row = x >> 8, cell = x & 0xFF;
    if (x >= 0xC9FA && x <= 0xC9FE)
        return Exception{ROW_C9_SYLLABLES[x - 0xC9FA], "a syllable placed in row C9"};
    if (x >= 0x8000 && (row == 0xC9 || row == 0xFE) && cell >= 0xA1 && cell <= 0xFE)
        return Exception{0xF700 + (row == 0xC9 ? cell - 0xA1 : 94 + cell - 0xA1),
                         "user-defined rows C9 and FE at U+F700 up"};
    return std::nullopt;
}
std::optional<Exception> user_defined_value(uint32_t v) {
    if (v >= 0xF700 && v <= 0xF7BB)
        return Exception{user_defined_inc(v - 0xF700) | 0x8080,
                         "user-defined rows C9 and FE at U+F700 up"};
    return std::nullopt;
}
constexpr size_t USER_DEFINED = 188;

// C1 controls: no code. A byte 80-9F in EUC-KR text is a fault or a CP949 lead, and no other
// member of the family (ISO-2022-KR, CP949) has them.
std::optional<Exception> c1_byte(uint32_t x) {
    if (x >= 0x80 && x <= 0x9F)
        return Exception{std::nullopt, "C1 controls have no code"};
    return std::nullopt;
}
std::optional<Exception> c1_value(uint32_t v) {
    return c1_byte(v);
}
constexpr size_t C1 = 32;

// 0xA2E8 -> U+327E, added to KS X 1001 in 2002: no code, as in ISO-2022-KR.
constexpr uint32_t CIRCLED_IEUNG_U_CODE = 0xA2E8, CIRCLED_IEUNG_U = 0x327E;

// Against glibc's EUC-KR.
std::optional<Exception> euckr_glibc_decode(uint32_t x) {
    if (x == CIRCLED_IEUNG_U_CODE)
        return Exception{std::nullopt, "0xA2E8 (U+327E, added in 2002) has no character"};
    if (auto e = c1_byte(x))
        return e;
    return user_defined_code(x);
}
std::optional<Exception> euckr_glibc_encode(uint32_t v) {
    if (v == CIRCLED_IEUNG_U)
        return Exception{std::nullopt, "U+327E (added in 2002) has no code"};
    if (v == 0x20A9)
        return Exception{std::nullopt, "the won sign has no code; glibc writes fullwidth A3DC, "
                                       "which reads back as U+FFE6"};
    for (uint32_t i = 0; i < 5; ++i)
        if (v == ROW_C9_SYLLABLES[i])
            return Exception{ROW_C9_CODES[i], "a syllable placed in row C9"};
    if (auto e = c1_value(v))
        return e;
    return user_defined_value(v);
}

#ifdef ICV_TEST_PYTHON
// Against CPython's euc_kr.
std::optional<Exception> euckr_cpython_decode(uint32_t x) {
    if (x == 0xA4D4)
        return Exception{0x3164, "the Hangul filler alone is U+3164, as in KS X 1001's table"};
    return user_defined_code(x);
}
// CPython writes each syllable outside KS X 1001 as its eight-byte composition (filler and
// three jamo); as a mapping of one code each, they have none, but the five of row C9. The
// composition is the transliteration's to make.
std::optional<Exception> euckr_cpython_encode(uint32_t v, const euc_peers::Cpython &cpython) {
    for (uint32_t i = 0; i < 5; ++i)
        if (v == ROW_C9_SYLLABLES[i])
            return Exception{ROW_C9_CODES[i], "a syllable placed in row C9"};
    if (v >= 0xAC00 && v <= 0xD7A3 && cpython.encode(v) == euc_peers::SEVERAL_BYTES)
        return Exception{std::nullopt, "a syllable outside KS X 1001: no code of its own"};
    return user_defined_value(v);
}
constexpr size_t COMPOSED_SYLLABLES = 11172 - 2350;
#endif

// Against glibc's and CPython's CP949, which agree: the user-defined rows alone.
std::optional<Exception> cp949_decode(uint32_t x) {
    return user_defined_code(x);
}
std::optional<Exception> cp949_encode(uint32_t v) {
    return user_defined_value(v);
}

#ifdef ICV_TEST_WITH_ICU
// Against ICU's EUC-KR (ibm-970, the table of 1992) and windows-949, which put the
// user-defined rows at U+E000 up, and read some bytes alone that start no code here.
std::optional<Exception> euckr_icu_decode(uint32_t x) {
    if (x >= 0x80 && x <= 0x9F && x != 0x8E && x != 0x8F)
        return Exception{std::nullopt, "C1 controls have no code; ibm-970 reads all but SS2, SS3"};
    if (x == 0xA2E6)
        return Exception{0x20AC, "the euro sign, added in 1998"};
    if (x == 0xA2E7)
        return Exception{0x00AE, "the registered sign, added in 1998"};
    return user_defined_code(x);
}
std::optional<Exception> private_use_e000(uint32_t v) {
    if (v >= 0xE000 && v <= 0xE0BB)
        return Exception{std::nullopt, "ICU's user-defined rows at U+E000 up have no code"};
    return user_defined_value(v);
}
std::optional<Exception> euckr_icu_encode(uint32_t v) {
    if (v >= 0x80 && v <= 0x9F && v != 0x8E && v != 0x8F)
        return Exception{std::nullopt, "C1 controls have no code; ibm-970 writes all but SS2, SS3"};
    if (v == 0x20AC)
        return Exception{0xA2E6, "the euro sign, added in 1998"};
    if (v == 0x00AE)
        return Exception{0xA2E7, "the registered sign, added in 1998"};
    for (uint32_t i = 0; i < 5; ++i)
        if (v == ROW_C9_SYLLABLES[i])
            return Exception{ROW_C9_CODES[i], "a syllable placed in row C9"};
    return private_use_e000(v);
}
std::optional<Exception> cp949_icu_decode(uint32_t x) {
    if (x == 0x80 || x == 0xFF)
        return Exception{std::nullopt, "80 and FF start no code; windows-949 reads them alone"};
    return user_defined_code(x);
}
std::optional<Exception> cp949_icu_encode(uint32_t v) {
    if (v == 0x80 || v == 0xF8F7)
        return Exception{std::nullopt, "no code; windows-949 writes them as 80 and FF"};
    return private_use_e000(v);
}
#endif

// ---------------------------------------------------------------------------------------
// The comparisons
// ---------------------------------------------------------------------------------------

const auto euckr_decode = [](uint32_t x) { return module_decode(euckr_desc, x); };
const auto euckr_encode = [](uint32_t v) { return module_encode(euckr_desc, v); };
const auto cp949_decode_module = [](uint32_t x) { return module_decode(cp949_desc, x); };
const auto cp949_encode_module = [](uint32_t v) { return module_encode(cp949_desc, v); };

TEST(EucKrAgainstGlibc, EverySequenceReadsAndEveryBmpValueWrites) {
    euc_peers::Glibc glibc("EUC-KR");
    ASSERT_TRUE(glibc.ok()) << "glibc's gconv modules are needed for this test";
    compare_all(
        euc_peers::all_sequences(), euckr_decode, [&](uint32_t x) { return glibc.decode(x); },
        euckr_glibc_decode, 1 + C1 + USER_DEFINED);
    compare_all(
        all_bmp(), euckr_encode, [&](uint32_t v) { return glibc.encode(v); }, euckr_glibc_encode,
        1 + 1 + 5 + C1 + USER_DEFINED);
}

TEST(Cp949AgainstGlibc, EverySequenceReadsAndEveryBmpValueWrites) {
    euc_peers::Glibc glibc("CP949");
    ASSERT_TRUE(glibc.ok()) << "glibc's gconv modules are needed for this test";
    compare_all(
        euc_peers::all_sequences(), cp949_decode_module,
        [&](uint32_t x) { return glibc.decode(x); }, cp949_decode, USER_DEFINED);
    compare_all(
        all_bmp(), cp949_encode_module, [&](uint32_t v) { return glibc.encode(v); }, cp949_encode,
        USER_DEFINED);
}

#ifdef ICV_TEST_PYTHON
TEST(EucKrAgainstCpython, EverySequenceReadsAndEveryBmpValueWrites) {
    const euc_peers::Cpython cpython("euc_kr");
    ASSERT_TRUE(cpython.ok()) << "running " << ICV_TEST_PYTHON << " failed";
    compare_all(
        euc_peers::all_sequences(), euckr_decode, [&](uint32_t x) { return cpython.decode(x); },
        euckr_cpython_decode, 1 + USER_DEFINED);
    compare_all(
        all_bmp(), euckr_encode, [&](uint32_t v) { return cpython.encode(v); },
        [&](uint32_t v) { return euckr_cpython_encode(v, cpython); },
        COMPOSED_SYLLABLES + USER_DEFINED);
}

TEST(Cp949AgainstCpython, EverySequenceReadsAndEveryBmpValueWrites) {
    const euc_peers::Cpython cpython("cp949");
    ASSERT_TRUE(cpython.ok()) << "running " << ICV_TEST_PYTHON << " failed";
    compare_all(
        euc_peers::all_sequences(), cp949_decode_module,
        [&](uint32_t x) { return cpython.decode(x); }, cp949_decode, USER_DEFINED);
    compare_all(
        all_bmp(), cp949_encode_module, [&](uint32_t v) { return cpython.encode(v); }, cp949_encode,
        USER_DEFINED);
}
#endif

#ifdef ICV_TEST_WITH_ICU
TEST(EucKrAgainstIcu, EverySequenceReadsAndEveryBmpValueWrites) {
    euc_peers::Icu icu("EUC-KR");
    ASSERT_TRUE(icu.ok()) << "ICU has no EUC-KR converter";
    compare_all(
        euc_peers::all_sequences(), euckr_decode, [&](uint32_t x) { return icu.decode(x); },
        euckr_icu_decode, 30 + 2 + USER_DEFINED);
    compare_all(
        all_bmp(), euckr_encode, [&](uint32_t v) { return icu.encode(v); }, euckr_icu_encode,
        30 + 2 + 5 + USER_DEFINED + USER_DEFINED);
}

TEST(Cp949AgainstIcu, EverySequenceReadsAndEveryBmpValueWrites) {
    euc_peers::Icu icu("windows-949");
    ASSERT_TRUE(icu.ok()) << "ICU has no windows-949 converter";
    compare_all(
        euc_peers::all_sequences(), cp949_decode_module, [&](uint32_t x) { return icu.decode(x); },
        cp949_icu_decode, 2 + USER_DEFINED);
    compare_all(
        all_bmp(), cp949_encode_module, [&](uint32_t v) { return icu.encode(v); }, cp949_icu_encode,
        2 + USER_DEFINED + USER_DEFINED);
}
#endif

} // namespace
