// The conversion state of one glibc descriptor, kept between calls in the 8 bytes of
// __mbstate_t that glibc gives each step: the shift state of an ISO-2022-KR side (EUC-KR
// and CP949 have none), the hex-escape characters the engine holds, the shift functions
// the reader has recorded for the next character's escape, and how many bytes of output
// wait for the next step.
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <cstddef>
#include <cstdint>
#include <wchar.h>

namespace icv_gconv {

// The engine's state as it is rebuilt for one call: the state record with the private
// blocks of both encodings on the caller's stack.
struct engine_state {
    generic_iconv_state st;
    uint64_t from_block;
    uint64_t to_block;
};

struct packed_state {
    uint64_t bits = 0;
    // Output bytes this step made that the next step has not taken yet; they lie at the
    // start of the step's output buffer.
    size_t pending() const;
    void set_pending(size_t n);
};

// The most output that can wait: part of what one character becomes.
inline constexpr size_t MAX_PENDING = 1023;

packed_state load(const mbstate_t *state);
void store(mbstate_t *state, packed_state p);

// Rebuilds the engine's state from p onto e, whose st has its encodings, flags and
// plug-in set already.
void unpack(packed_state p, engine_state &e);
// The engine's state packed, with p's pending count; false when it holds something the
// word has no room for.
bool pack(const engine_state &e, packed_state &p);

} // namespace icv_gconv
