// Calls of the two KS X 1001 mapping functions that check their contract on every call:
// the result is 4 or 0, and on 0 nothing is written.
#pragma once

#include "encodings/ISO2022-KR.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mapping_test {

// Written before each call; a result of 0 must leave it in place.
inline constexpr uint32_t SENTINEL = 0xDEADBEEF;
inline constexpr size_t SENTINEL_LEN = 0x5A5A;

// The inc of v, or nothing. ucs4_len is passed as given (the function must not look at it).
inline std::optional<uint32_t> to_inc(uint32_t v, size_t ucs4_len = 4) {
    uint32_t inc = SENTINEL;
    const uint32_t ucs4[1] = {v};
    const int result = ucs4_to_iso2022kr_inc(&inc, ucs4, ucs4_len);
    if (result == 4)
        return inc;
    EXPECT_EQ(result, 0) << "ucs4_to_iso2022kr_inc(U+" << std::hex << v << ")";
    EXPECT_EQ(inc, SENTINEL) << "ucs4_to_iso2022kr_inc(U+" << std::hex << v
                             << ") wrote the inc but returned 0";
    return std::nullopt;
}

// The UCS-4 value of inc, or nothing.
inline std::optional<uint32_t> to_ucs4(uint32_t inc) {
    uint32_t ucs4 = SENTINEL;
    size_t len = SENTINEL_LEN;
    const int result = iso2022kr_inc_to_ucs4(&ucs4, &len, inc);
    if (result == 4) {
        EXPECT_EQ(len, 4u) << "iso2022kr_inc_to_ucs4(0x" << std::hex << inc << ")";
        return ucs4;
    }
    EXPECT_EQ(result, 0) << "iso2022kr_inc_to_ucs4(0x" << std::hex << inc << ")";
    EXPECT_EQ(ucs4, SENTINEL) << "iso2022kr_inc_to_ucs4(0x" << std::hex << inc
                              << ") wrote the value but returned 0";
    EXPECT_EQ(len, SENTINEL_LEN) << "iso2022kr_inc_to_ucs4(0x" << std::hex << inc
                                 << ") wrote the length but returned 0";
    return std::nullopt;
}

} // namespace mapping_test
