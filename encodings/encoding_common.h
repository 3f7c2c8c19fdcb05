// Helpers that every encoding shares. They are defined here, inline, so each encoding
// carries its own copy and the encodings stay independent of one another.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

// Value of a hexadecimal digit, compared on the whole 32-bit value so that 0x130 is no
// digit although its low byte is '0'.
inline int ascii_hex_to_int(uint32_t inc) {
    if (inc >= '0' && inc <= '9')
        return static_cast<int>(inc - '0');
    if (inc >= 'A' && inc <= 'F')
        return static_cast<int>(inc - 'A' + 10);
    if (inc >= 'a' && inc <= 'f')
        return static_cast<int>(inc - 'a' + 10);
    return -1;
}

// Packs up to four bytes into an inc, the first byte most significant.
inline uint32_t mb_to_inc(const unsigned char *bytes, size_t len) {
    assert(len <= 4);
    uint32_t inc = 0;
    for (size_t i = 0; i < len; ++i)
        inc = (inc << 8) | bytes[i];
    return inc;
}
