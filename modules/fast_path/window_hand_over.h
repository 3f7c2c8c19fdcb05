// The hand-over of a fast path whose source the engine reads in windows: the engine takes
// the read that the loops left, in the window of the input that it needs to see to handle
// that read as it would within the whole input, and the call goes on after it. Each fast
// path finds its windows with its source's reader; the hand-over is the same for all.
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path_cursor.h"

#include <cerrno>
#include <cstddef>

namespace fast_path {

// Hands the first window bytes at c to the engine (all of c's input where window is
// c.in_left, as while the engine holds the characters of a hex escape, which it matches on
// with all of the call's input) and moves c over what it took. Returns the engine's result,
// and in *go_on whether the call goes on after it.
inline size_t hand_over_window(generic_iconv_state *st, cursor &c, size_t window, bool *go_on) {
    char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
    size_t in_left = window;
    char *out = reinterpret_cast<char *>(c.out);
    size_t out_left = c.out_left;
    const bool window_cut = window < c.in_left;
    const size_t result = generic_iconv_hand_over(st, &in, &in_left, &out, &out_left, window_cut);
    c.advance(window - in_left, c.out_left - out_left);
    // A read that the window cut off is no end of the input: the engine has taken what lay
    // in front of it, and the call goes on from there.
    if (result == static_cast<size_t>(-1) && st->_errno == EINVAL && window_cut) {
        st->_errno = 0;
        *go_on = true;
        return 0;
    }
    // A failure has set errno and _errno as the whole call would have; a success that left
    // input ends the call there, as it ends the engine's, unless the engine stopped in front
    // of an escape's characters that the window cut.
    *go_on = result != static_cast<size_t>(-1) && (in_left == 0 || window_cut);
    return result;
}

} // namespace fast_path
