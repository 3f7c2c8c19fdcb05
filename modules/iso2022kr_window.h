// The windows of a fast path from ISO-2022-KR: the input that the engine needs to see to
// handle a read that the loops left as it would within the whole input, found with the
// reader itself on a copy of its state. The fast path leaves the reader settled between
// characters (iso2022kr_settled_reader) whenever it hands over.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "generic_iconv/generic_iconv.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace iso2022kr_window {

using iso2022kr::DESIGNATOR;
using iso2022kr::ESC;

// How many bytes after an illegal read of len bytes at p the reader compared to find it
// illegal: for ESC and a byte, the bytes of the designator that matched up to the first that
// did not; for the first byte of a pair alone, the byte that broke the pair; none for any
// other byte.
inline size_t looked_beyond(const unsigned char *p, size_t len, size_t left) {
    if (p[0] == ESC) {
        size_t matched = 0;
        while (matched < sizeof DESIGNATOR - 2 && 2 + matched < left &&
               p[1 + matched] == DESIGNATOR[1 + matched])
            ++matched;
        return matched;
    }
    return len == 1 && p[0] >= 0x21 && p[0] <= 0x7E && left > 1 ? 1 : 0;
}

// A window's reads past those its first read needs: enough that a run of characters the
// fast path leaves goes to the engine in one call, few enough that each window costs a
// bounded scan, so that a run of bad input costs time in line with its length.
inline constexpr size_t WINDOW_READS = 32;

// The input that the engine needs to see to handle the read at in as it would within the
// whole input (first_i and first_n: the first letters of the hex escapes that the restore
// flags look for, or -1), found with the reader itself on a copy of its state: that read; the bytes
// the reader compared beyond an illegal one; under the restore flags, the six characters of
// a hex escape that a character may start, with the read that stops the match. What the
// reads after the first need is taken while the window holds fewer than WINDOW_READS reads;
// the engine then stops in front of a read that the window cuts off (EINVAL) or of a hex
// escape's characters that it ends among, and the call goes on from there. The window
// ends where a read ends, so that each read the engine makes in front of such a cut is the
// one it makes in the whole input. (A read of shift functions alone may end a window: it
// leaves nothing to the read after it but the state and the raw record.)
inline size_t engine_window(const generic_iconv_state *st, int first_i, int first_n,
                            const unsigned char *in, size_t in_left) {
    iso2022kr_udata reader = *static_cast<const iso2022kr_udata *>(st->from_enc_udata);
    generic_iconv_state scratch{};
    scratch.from_enc_udata = &reader;
    // A hex escape is six characters; a read of shift functions alone and the bad sequence
    // after it may end the match.
    constexpr size_t ESCAPE_READS = 7;
    size_t end = 0;
    size_t reads = 0;
    size_t reads_needed = 1;
    size_t bytes_needed = 0;
    // What the first read needs, taken whatever the window's length.
    size_t first_reads = 1;
    size_t first_bytes = 0;
    while (end != in_left && (reads < reads_needed || end < bytes_needed)) {
        if (reads >= WINDOW_READS && reads >= first_reads && end >= first_bytes)
            break;
        uint32_t inc = NO_CHAR_INC;
        scratch._errno = 0;
        const int n = read_iso2022kr_char(&scratch, in + end, in_left - end, &inc);
        if (scratch._errno == EINVAL)
            return in_left;
        const size_t read_end = end + static_cast<size_t>(n);
        if (scratch._errno == EILSEQ)
            bytes_needed =
                std::max(bytes_needed, read_end + looked_beyond(in + end, n, in_left - end));
        else if (inc < 0x80 &&
                 (static_cast<int>(inc) == first_i || static_cast<int>(inc) == first_n))
            reads_needed = std::max(reads_needed, reads + ESCAPE_READS);
        end = read_end;
        ++reads;
        if (reads == 1) {
            first_reads = reads_needed;
            first_bytes = bytes_needed;
        }
    }
    return end;
}

} // namespace iso2022kr_window
