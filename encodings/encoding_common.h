// Helpers that every encoding shares, defined here so that no encoding depends on another's
// source. Being inline, they may be defined in every file that includes them: the compiler
// may expand a call in place, and whatever it does not expand (ascii_hex_to_int, which the
// descriptors take by address) is one function in the module, the linker keeping one of the
// identical definitions that each file emits.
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
