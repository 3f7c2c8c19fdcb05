// The characters that this fast path's loops do not take (illegal input, characters without
// a code), mapped by the engine's steps for them, so that the flags decide on them exactly
// as there, and what they become written from within the loops, which go on after them.
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "modules/utf8_to_double_byte_fast/loop_inputs.h"
#include "modules/utf8_to_double_byte_fast/targets.h"

#include <cstddef>
#include <cstdint>

namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT {
namespace {

// The bytes that the target's writer takes for inc: one for ASCII, two for a code, none for
// an inc that is no code of the form (which the writer leaves out).
template <class Target> size_t bytes_of(uint32_t inc) {
    if (!double_byte::is_code<typename Target::form>(inc))
        return 0;
    return inc < double_byte::ASCII_END ? 1 : 2;
}

// Writes the batch b whole, as the engine's writer does; false, with nothing written,
// where the output does not hold it.
template <class Target> bool write_batch(span &s, const inc_batch &b) {
    size_t need = 0;
    for (size_t i = 0; i < b.count; ++i)
        need += bytes_of<Target>(b.incs[i]);
    if (need > static_cast<size_t>(s.out_end - s.out))
        return false;
    for (size_t i = 0; i < b.count; ++i) {
        const uint32_t inc = b.incs[i];
        const size_t n = bytes_of<Target>(inc);
        if (n == 2)
            *s.out++ = static_cast<unsigned char>(inc >> 8);
        if (n != 0)
            *s.out++ = static_cast<unsigned char>(inc);
    }
    return true;
}

// The two- to four-byte form at in that the reader takes whole, where the target has no
// code for its value; value 0 for anything else.
template <class Target>
uncoded_form uncoded_form_at(const unsigned char *in, const unsigned char *in_end) {
    uncoded_form f{0, 0};
    const uint32_t v = read_form(in, static_cast<size_t>(in_end - in), &f.len);
    if (v != 0 && !Target::has_code(v))
        f.value = v;
    return f;
}

// The character at s.in (not ASCII) that the loops do not take, mapped by the engine's step
// for it (a byte that cannot start a form or a broken form: illegal input; a form for a
// value without a code; anything else, read by the engine) and what it becomes written.
// Returns whether it took it. Takes nothing in string mode, whose input the loops see only
// up to the NUL, nor where the engine's loop would write nothing (an error it reports, a
// form cut off by the end of the input): the engine takes the character then, except on an
// error that ends the call there (one that the step leaves in st->_errno, or E2BIG for a
// batch that the output cannot hold), which ends the input the loops read.
template <class Target> bool write_mapped(generic_iconv_state *st, span &s) {
    if (st->via_iconvstr)
        return false;
    const size_t avail = static_cast<size_t>(s.in_end - s.in);
    inc_batch b;
    size_t len = illegal_len_at(s.in, avail);
    bool mapped = false;
    if (len != 0) {
        mapped = generic_iconv_map_illegal(st, s.in, len, INC_BATCH_CAPACITY, b);
    } else if (const uncoded_form f = uncoded_form_at<Target>(s.in, s.in_end); f.value != 0) {
        len = f.len;
        mapped = generic_iconv_map_non_identical(st, s.in, len, f.value, INC_BATCH_CAPACITY, b);
    } else {
        len = generic_iconv_map_one(st, s.in, avail, INC_BATCH_CAPACITY, b);
        mapped = len != 0;
    }
    if (mapped && !write_batch<Target>(s, b)) {
        generic_iconv_no_room(st);
        mapped = false;
    }
    if (!mapped) {
        if (st->_errno != 0)
            s.in_end = s.in;
        return false;
    }
    s.in += len;
    return true;
}

} // namespace
} // namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT
