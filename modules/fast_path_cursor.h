// Where a fast path stands in its caller's input and output, for both modules' fast paths.
#pragma once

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

} // namespace fast_path
