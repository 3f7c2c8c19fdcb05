// The whole mapping in both directions against glibc's EUC-KR converter, run at test time
// through iconv(3): all 94 x 94 cells and every BMP code point. The generator took the
// table from CPython and glibc; this checks what the module does with it, end to end.
//
// Where the module and glibc part, the exception lists below say so and why.

#include "full_table_test.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

using namespace mapping_test;

// One iconv conversion descriptor, reset before each conversion.
class Iconv {
  public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; the output bytes, or nothing when glibc refuses.
    std::optional<std::vector<unsigned char>> convert(const unsigned char *in, size_t len) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char inbuf[8];
        std::memcpy(inbuf, in, len);
        char outbuf[16];
        char *ip = inbuf, *op = outbuf;
        size_t il = len, ol = sizeof outbuf;
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
            return std::nullopt;
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
            return std::nullopt;
        return std::vector<unsigned char>(outbuf, op);
    }

  private:
    iconv_t cd_;
};

// glibc's value for the 7-bit inc: the EUC-KR bytes decoded to one UCS-4 value.
MaybeValue glibc_decode(Iconv &cd, uint32_t inc) {
    const uint32_t euc = inc | 0x8080;
    const unsigned char in[2] = {static_cast<unsigned char>(euc >> 8),
                                 static_cast<unsigned char>(euc)};
    auto out = cd.convert(in, 2);
    if (!out || out->size() != 4)
        return std::nullopt;
    const auto &b = *out;
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// glibc's EUC-KR output for v as an ISO-2022-KR inc: an ASCII byte as it is, a two-byte
// code in 7-bit form. Anything else (a byte 0x80-0xFF on its own) is passed up unchanged
// with 0x1000000 added, so that it matches no inc.
MaybeValue glibc_encode(Iconv &cd, uint32_t v) {
    const unsigned char in[4] = {static_cast<unsigned char>(v >> 24),
                                 static_cast<unsigned char>(v >> 16),
                                 static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    auto out = cd.convert(in, 4);
    if (!out || out->empty())
        return std::nullopt;
    const auto &b = *out;
    if (b.size() == 1 && b[0] < 0x80)
        return b[0];
    if (b.size() == 2 && b[0] >= 0xA1 && b[0] <= 0xFE && b[1] >= 0xA1 && b[1] <= 0xFE)
        return (uint32_t{b[0]} << 8 | b[1]) & 0x7F7F;
    uint32_t raw = 0;
    for (unsigned char c : b)
        raw = raw << 8 | c;
    return 0x1000000 | raw;
}

// Where iso2022kr_inc_to_ucs4 parts from glibc's EUC-KR decoder, by 7-bit inc.
std::optional<Exception> decode_exception(uint32_t inc) {
    const uint32_t row = inc >> 8, cell = inc & 0xFF;
    if (inc == 0x2268)
        return Exception{std::nullopt, "0xA2E8 -> U+327E was added in 2002; not in this table"};
    if (inc >= 0x497A && inc <= 0x497E)
        return Exception{ROW_C9_SYLLABLES[inc - 0x497A], "a syllable of row 0xC9"};
    if (row == 0x49)
        return Exception{0xF700 + (cell - 0x21), "user-defined row 0xC9, computed"};
    if (row == 0x7E)
        return Exception{0xF75E + (cell - 0x21), "user-defined row 0xFE, computed"};
    return std::nullopt;
}
constexpr size_t DECODE_EXCEPTIONS = 1 + 5 + 89 + 94;

// Where ucs4_to_iso2022kr_inc parts from glibc's EUC-KR encoder, by code point.
std::optional<Exception> encode_exception(uint32_t v) {
    if (v >= 0x80 && v <= 0x9F)
        return Exception{std::nullopt, "glibc passes C1 controls through as single bytes"};
    if (v == 0x20A9)
        return Exception{std::nullopt, "glibc maps the won sign one way to fullwidth 0xA3DC"};
    if (v == 0x327E)
        return Exception{std::nullopt, "U+327E -> 0xA2E8 was added in 2002; not in this table"};
    for (uint32_t i = 0; i < 5; ++i)
        if (v == ROW_C9_SYLLABLES[i])
            return Exception{0x497A + i, "a syllable of row 0xC9"};
    if (v >= 0xF700 && v <= 0xF7BB)
        return Exception{user_defined_inc(v - 0xF700), "user-defined area, computed"};
    return std::nullopt;
}
constexpr size_t ENCODE_EXCEPTIONS = 32 + 1 + 1 + 5 + 188;

TEST(Ksx1001AgainstGlibc, EveryCellDecodes) {
    Iconv cd("UCS-4BE", "EUC-KR");
    ASSERT_TRUE(cd.ok()) << "iconv_open(UCS-4BE, EUC-KR): " << std::strerror(errno)
                         << "; glibc's gconv modules are needed for this test";
    compare_all(
        all_cells(), [](uint32_t inc) { return to_ucs4(inc); },
        [&](uint32_t inc) { return glibc_decode(cd, inc); }, decode_exception, DECODE_EXCEPTIONS);
}

TEST(Ksx1001AgainstGlibc, EveryBmpCodePointEncodes) {
    Iconv cd("EUC-KR", "UCS-4BE");
    ASSERT_TRUE(cd.ok()) << "iconv_open(EUC-KR, UCS-4BE): " << std::strerror(errno)
                         << "; glibc's gconv modules are needed for this test";
    compare_all(
        all_bmp(), [](uint32_t v) { return to_inc(v); },
        [&](uint32_t v) { return glibc_encode(cd, v); }, encode_exception, ENCODE_EXCEPTIONS);
}

// Every cell that has a value maps back to itself.
TEST(Ksx1001RoundTrip, EveryCellWithAValueMapsBack) {
    size_t mapped = 0;
    for (uint32_t inc : all_cells()) {
        const MaybeValue v = to_ucs4(inc);
        if (!v)
            continue;
        ++mapped;
        EXPECT_EQ(to_inc(*v), inc) << show(inc) << " -> " << show(v);
    }
    // 8231 codes of the tables (0x497A..0x497E among them) and 183 user-defined codes.
    EXPECT_EQ(mapped, 8231u + 183u);
}

// Every code point that has an inc maps back to itself, except the second entries: the
// user-defined values of the five row-0xC9 syllables.
TEST(Ksx1001RoundTrip, EveryCodePointWithAnIncMapsBack) {
    size_t mapped = 0, second = 0;
    for (uint32_t v : all_bmp()) {
        const MaybeValue inc = to_inc(v);
        if (!inc)
            continue;
        ++mapped;
        const MaybeValue back = to_ucs4(*inc);
        if (v >= 0xF759 && v <= 0xF75D) {
            ++second;
            EXPECT_NE(back, v) << show(v);
            continue;
        }
        EXPECT_EQ(back, v) << show(v) << " -> " << show(inc);
    }
    EXPECT_EQ(mapped, 128u + 8231u + 188u);
    EXPECT_EQ(second, 5u);
}

} // namespace
