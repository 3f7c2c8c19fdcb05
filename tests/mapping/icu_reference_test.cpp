// The whole mapping in both directions against ICU's EUC-KR converter (ibm-970), a source
// that the table generator did not use: all 94 x 94 cells and every BMP code point.
// Built only when CMake finds ICU.
//
// ibm-970 is the KS C 5601-1992 table: it predates the 1998 additions (euro and registered
// sign) and maps the user-defined rows to U+E000 up, where this module uses U+F700 up.

#include "full_table_test.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstdint>
#include <optional>

namespace {

using namespace mapping_test;

// One ICU converter that stops at the first unmappable or illegal input.
class IcuConverter {
  public:
    explicit IcuConverter(const char *name) {
        UErrorCode err = U_ZERO_ERROR;
        cnv_ = ucnv_open(name, &err);
        if (U_FAILURE(err)) {
            cnv_ = nullptr;
            return;
        }
        ucnv_setToUCallBack(cnv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err)) {
            ucnv_close(cnv_);
            cnv_ = nullptr;
        }
    }
    ~IcuConverter() {
        if (cnv_ != nullptr)
            ucnv_close(cnv_);
    }
    IcuConverter(const IcuConverter &) = delete;
    IcuConverter &operator=(const IcuConverter &) = delete;

    bool ok() const { return cnv_ != nullptr; }
    const char *name() const {
        UErrorCode err = U_ZERO_ERROR;
        return ucnv_getName(cnv_, &err);
    }

    // ICU's value for the 7-bit inc: the EUC-KR bytes decoded to one BMP value.
    MaybeValue decode(uint32_t inc) {
        const uint32_t euc = inc | 0x8080;
        const char in[2] = {static_cast<char>(euc >> 8), static_cast<char>(euc & 0xFF)};
        UChar out[4];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(cnv_);
        const int32_t n = ucnv_toUChars(cnv_, out, 4, in, 2, &err);
        if (U_FAILURE(err) || n != 1)
            return std::nullopt;
        return out[0];
    }

    // ICU's EUC-KR output for the BMP value v, as an inc: an ASCII byte as it is, a
    // two-byte code in 7-bit form, anything else with 0x1000000 added.
    MaybeValue encode(uint32_t v) {
        if (v >= 0xD800 && v <= 0xDFFF)
            return std::nullopt; // a lone surrogate is no character
        const UChar in[1] = {static_cast<UChar>(v)};
        char out[8];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(cnv_);
        const int32_t n = ucnv_fromUChars(cnv_, out, sizeof out, in, 1, &err);
        if (U_FAILURE(err) || n <= 0)
            return std::nullopt;
        const auto b0 = static_cast<unsigned char>(out[0]);
        if (n == 1 && b0 < 0x80)
            return b0;
        const auto b1 = static_cast<unsigned char>(out[1]);
        if (n == 2 && b0 >= 0xA1 && b0 <= 0xFE && b1 >= 0xA1 && b1 <= 0xFE)
            return (uint32_t{b0} << 8 | b1) & 0x7F7F;
        uint32_t raw = 0;
        for (int32_t i = 0; i < n; ++i)
            raw = raw << 8 | static_cast<unsigned char>(out[i]);
        return 0x1000000 | raw;
    }

  private:
    UConverter *cnv_ = nullptr;
};

// Where iso2022kr_inc_to_ucs4 parts from ICU's ibm-970 decoder, by 7-bit inc.
std::optional<Exception> decode_exception(uint32_t inc) {
    const uint32_t row = inc >> 8, cell = inc & 0xFF;
    if (inc == 0x2266)
        return Exception{0x20AC, "euro sign, added 1998; ibm-970 has no 0xA2E6"};
    if (inc == 0x2267)
        return Exception{0x00AE, "registered sign, added 1998; ibm-970 has no 0xA2E7"};
    if (inc >= 0x497A && inc <= 0x497E)
        return Exception{ROW_C9_SYLLABLES[inc - 0x497A], "a syllable of row 0xC9"};
    if (row == 0x49)
        return Exception{0xF700 + (cell - 0x21), "user-defined row 0xC9 at U+F700 up"};
    if (row == 0x7E)
        return Exception{0xF75E + (cell - 0x21), "user-defined row 0xFE at U+F75E up"};
    return std::nullopt;
}
constexpr size_t DECODE_EXCEPTIONS = 2 + 5 + 89 + 94;

// Where ucs4_to_iso2022kr_inc parts from ICU's ibm-970 encoder, by code point.
std::optional<Exception> encode_exception(uint32_t v) {
    if (v >= 0x80 && v <= 0x9F && v != 0x8E && v != 0x8F)
        return Exception{std::nullopt, "ICU passes C1 controls but SS2 and SS3 through"};
    if (v == 0x20AC)
        return Exception{0x2266, "euro sign, added 1998"};
    if (v == 0x00AE)
        return Exception{0x2267, "registered sign, added 1998"};
    for (uint32_t i = 0; i < 5; ++i)
        if (v == ROW_C9_SYLLABLES[i])
            return Exception{0x497A + i, "a syllable of row 0xC9"};
    if (v >= 0xE000 && v <= 0xE0BB)
        return Exception{std::nullopt, "ibm-970 puts the user-defined rows at U+E000 up"};
    if (v >= 0xF700 && v <= 0xF7BB)
        return Exception{user_defined_inc(v - 0xF700), "user-defined area at U+F700 up"};
    return std::nullopt;
}
constexpr size_t ENCODE_EXCEPTIONS = 30 + 2 + 5 + 188 + 188;

TEST(Ksx1001AgainstIcu, EveryCellDecodes) {
    IcuConverter cnv("EUC-KR");
    ASSERT_TRUE(cnv.ok()) << "ICU has no EUC-KR converter";
    RecordProperty("converter", cnv.name());
    compare_all(
        all_cells(), [](uint32_t inc) { return to_ucs4(inc); },
        [&](uint32_t inc) { return cnv.decode(inc); }, decode_exception, DECODE_EXCEPTIONS);
}

TEST(Ksx1001AgainstIcu, EveryBmpCodePointEncodes) {
    IcuConverter cnv("EUC-KR");
    ASSERT_TRUE(cnv.ok()) << "ICU has no EUC-KR converter";
    compare_all(
        all_bmp(), [](uint32_t v) { return to_inc(v); }, [&](uint32_t v) { return cnv.encode(v); },
        encode_exception, ENCODE_EXCEPTIONS);
}

} // namespace
