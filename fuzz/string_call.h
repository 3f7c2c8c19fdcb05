// One-shot string conversion through _icv_iconvstr for the fuzz targets: one call over an
// exactly sized copy of the string with any count the caller gives, and the rules every
// such call keeps.
#pragma once

#include "fuzz/fuzz_support.h"

#include <sstream>

namespace fuzz {

inline std::string describe(const call_outcome &c) {
    std::ostringstream os;
    PrintTo(c, &os);
    return os.str();
}

// One call over an exactly sized heap block holding text, with length as the caller's
// count of input (the block's size, or more when the text ends at a NUL), and an exactly
// sized output area of room bytes, so that AddressSanitizer reports any access past either.
// The consumed input is the length minus what the call left. Checks that neither count
// grows and that the input is left as it was.
inline call_outcome call_iconvstr(const module_under_test &m, uint32_t flags,
                                  const std::string &text, size_t length, size_t room,
                                  const std::string &context) {
    auto input = exact_block(text.size());
    std::memcpy(input.get(), text.data(), text.size());
    auto output = exact_block(room);
    size_t in_left = length;
    size_t out_left = room;
    errno = 0;
    const size_t r =
        m.iconvstr(input.get(), &in_left, output.get(), &out_left, static_cast<int>(flags));
    const int err = r == FAILED ? errno : 0;
    if (in_left > length || out_left > room)
        fail("counts grew", context);
    if (std::memcmp(input.get(), text.data(), text.size()) != 0)
        fail("the conversion wrote into its input", context);
    return {std::string(output.get(), room - out_left), r, err, length - in_left};
}

// The rules for a call over text with its exact length: it reports one of the conversion
// errors, and stops only where the interface lets it (never with E2BIG in front of the NUL
// that ends the string); after a conversion that was flushed the output ends in the initial
// shift state (ISO-2022-KR) or is well-formed UTF-8.
inline void check_string_call(bool reverse, uint32_t flags, const std::string &text,
                              const call_outcome &c, const std::string &context) {
    const size_t consumed = c.consumed;
    const std::string &out = c.out;
    if (c.result == FAILED && c.error != EILSEQ && c.error != EINVAL && c.error != E2BIG)
        fail("a failure with an errno that is no conversion error", context);
    if (c.result != FAILED && c.result > consumed)
        fail("the result counts more bytes than were read", context);
    // Only a NUL (without SKIP_NUL) ends a successful string conversion early; the reverse
    // module reads the shift functions before it with it.
    if (c.result != FAILED && consumed != text.size() &&
        ((flags & SKIP_NUL) || text.find('\0', consumed) == std::string::npos ||
         (!reverse && text[consumed] != '\0')))
        fail("a successful string conversion stopped before the end", context);
    const bool plain_text = text.find_first_of("\x0E\x0F\x1B") == std::string::npos;
    // A NUL ends the string in front of it even when the output is full there: E2BIG then
    // only comes from a flush that has no room for its SI.
    if (c.error == E2BIG && !reverse && plain_text && !(flags & SKIP_NUL) &&
        consumed < text.size() && text[consumed] == '\0') {
        const size_t shift = out.find_last_of("\x0E\x0F");
        if (shift == std::string::npos || out[shift] != '\x0E')
            fail("E2BIG in front of the NUL that ends the string", context);
    }
    const bool flushed = c.result != FAILED || c.error != E2BIG;
    if (flushed && !reverse && plain_text) {
        if (const char *fault = iso2022kr_fault(out))
            fail(fault, context + " wrote \"" + shown(out) + "\"");
    }
    if (flushed && reverse && !well_formed_utf8(out))
        fail("malformed UTF-8", context + " wrote \"" + shown(out) + "\"");
}

} // namespace fuzz
