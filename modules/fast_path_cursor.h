// Where a fast path stands in its caller's input and output, for both modules' fast paths.
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <cstddef>

namespace fast_path {

struct cursor {
    const unsigned char *in;
    size_t in_left;
    unsigned char *out;
    size_t out_left;

    void advance(size_t consumed, size_t written) {
        in += consumed;
        in_left -= consumed;
        out += written;
        out_left -= written;
    }
};

// The end of a conversion call that stands at c: the caller's pointers and counts from c,
// then result when the call failed (errno set), else the engine's end of the call.
inline size_t end_call(generic_iconv_state *st, const cursor &c, size_t result, char **inbuf,
                       size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
    *inbytesleft = c.in_left;
    *outbuf = reinterpret_cast<char *>(c.out);
    *outbytesleft = c.out_left;
    if (result == static_cast<size_t>(-1))
        return result;
    return generic_iconv_end_call(st, inbuf, inbytesleft, c.out_left);
}

} // namespace fast_path
