// Buffers and outcomes shared by the tests that drive conversions.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// What one conversion call did.
struct call_outcome {
    std::string out;
    size_t result;
    int error; // errno after a failed call, 0 after success
    size_t consumed;

    bool operator==(const call_outcome &) const = default;
};

inline constexpr size_t FAILED = static_cast<size_t>(-1);

// A heap block of exactly n bytes, so that AddressSanitizer sees any access past it (at
// least one byte, so that an empty input still has a valid pointer).
inline std::unique_ptr<char[]> exact_block(size_t n) {
    return std::unique_ptr<char[]>(new char[n == 0 ? 1 : n]);
}
