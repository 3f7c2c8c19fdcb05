// The frame of the full-table checks: every one of the 94 x 94 cells and every BMP code
// point is mapped by the module and by an independent reference converter, and the two
// must agree except at an explicit list of exceptions. Each listed exception must really
// be one (the reference gives something else there), so the list cannot grow stale.
#pragma once

#include "mapping_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace mapping_test {

using MaybeValue = std::optional<uint32_t>;

// An exception: what the module gives instead of the reference, and why.
struct Exception {
    MaybeValue expected;
    const char *why;
};

inline std::string show(MaybeValue v) {
    if (!v)
        return "none";
    std::ostringstream os;
    os << "0x" << std::hex << std::uppercase << *v;
    return os.str();
}

// Compares module(x) with reference(x) for every x of inputs; exception(x) lists where they
// part. Reports the first mismatches only, and how many there were.
inline void compare_all(const std::vector<uint32_t> &inputs,
                        const std::function<MaybeValue(uint32_t)> &module,
                        const std::function<MaybeValue(uint32_t)> &reference,
                        const std::function<std::optional<Exception>(uint32_t)> &exception,
                        size_t expected_exceptions) {
    constexpr int MAX_REPORTS = 25;
    int reported = 0;
    size_t mismatches = 0, exceptions = 0;
    for (uint32_t x : inputs) {
        const MaybeValue ref = reference(x);
        const MaybeValue got = module(x);
        const std::optional<Exception> exc = exception(x);
        const MaybeValue want = exc ? exc->expected : ref;
        if (exc) {
            ++exceptions;
            if (ref == exc->expected && reported++ < MAX_REPORTS)
                ADD_FAILURE() << show(x) << ": listed as an exception (" << exc->why
                              << ") but the reference agrees: " << show(ref);
        }
        if (got != want) {
            ++mismatches;
            if (reported++ < MAX_REPORTS)
                ADD_FAILURE() << show(x) << ": module gives " << show(got) << ", expected "
                              << show(want) << (exc ? " (" : " (reference") << (exc ? exc->why : "")
                              << ")";
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(exceptions, expected_exceptions);
}

// The 94 x 94 incs in 7-bit form: rows and cells 0x21-0x7E.
inline std::vector<uint32_t> all_cells() {
    std::vector<uint32_t> v;
    for (uint32_t row = 0x21; row <= 0x7E; ++row)
        for (uint32_t cell = 0x21; cell <= 0x7E; ++cell)
            v.push_back(row << 8 | cell);
    return v;
}

// Every BMP code point.
inline std::vector<uint32_t> all_bmp() {
    std::vector<uint32_t> v;
    for (uint32_t c = 0; c <= 0xFFFF; ++c)
        v.push_back(c);
    return v;
}

// The five syllables of row 0xC9 at inc 0x497A + i.
inline constexpr uint32_t ROW_C9_SYLLABLES[5] = {0xB894, 0xC330, 0xC3BC, 0xC4D4, 0xCB2C};

// The computed user-defined area: inc of U+F700 + e.
inline uint32_t user_defined_inc(uint32_t e) {
    return e < 94 ? 0x4900 | (0x21 + e) : 0x7E00 | (0x21 + e - 94);
}

} // namespace mapping_test
