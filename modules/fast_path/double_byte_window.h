// The windows of a fast path from a double-byte source without shift state (EUC-KR, CP949):
// the input that the engine needs to see to handle a read that the loops left as it would
// within the whole input, found with the source's reader (double_byte.h), whose byte ranges
// Form gives.
#pragma once

#include "encodings/double_byte.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/loop_inputs.h"
#include "modules/fast_path/variant.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// A window's reads past those its first read needs: enough that a run of characters the
// fast path leaves goes to the engine in one call, few enough that each window costs a
// bounded scan, so that a run of bad input costs time in line with its length.
constexpr size_t WINDOW_READS = 32;
// A hex escape is six characters; the read after them ends the match.
constexpr size_t ESCAPE_READS = 7;

// What the engine needs to see to handle the read at in (left bytes) as it would within the
// whole input, found with the source's reader: that read; for a lead byte that a byte
// outside its trail range breaks (illegal, one byte), that byte too, which the reader
// compared; under the restore flags, the six characters of a hex escape that a letter may
// start, with the read that stops the match. What the reads after the first need is taken
// while the window holds fewer than WINDOW_READS reads; the engine then stops in front of
// a lead byte that the window cuts off (EINVAL) or of a hex escape's characters that it
// ends among, and the call goes on from there. The window ends where a read ends.
template <class Form>
size_t engine_window(const stop_bytes &stops, const unsigned char *in, size_t left) {
    generic_iconv_state scratch{};
    size_t end = 0;
    size_t reads = 0;
    size_t reads_needed = 1;
    size_t bytes_needed = 0;
    // What the first read needs, taken whatever the window's length.
    size_t first_reads = 1;
    size_t first_bytes = 0;
    while (end != left && (reads < reads_needed || end < bytes_needed)) {
        if (reads >= WINDOW_READS && reads >= first_reads && end >= first_bytes)
            break;
        uint32_t inc = NO_CHAR_INC;
        scratch._errno = 0;
        const int n = double_byte::read_char<Form>(&scratch, in + end, left - end, &inc);
        if (scratch._errno == EINVAL)
            return left;
        const size_t read_end = end + static_cast<size_t>(n);
        if (scratch._errno == EILSEQ && Form::lead(in[end]) && read_end < left)
            bytes_needed = std::max(bytes_needed, read_end + 1);
        else if (scratch._errno == 0 && inc < 0x80 && stops.has(static_cast<unsigned char>(inc)))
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

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
