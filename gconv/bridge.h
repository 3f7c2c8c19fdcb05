// The bridge between glibc's gconv module interface and the engine: what a module binds
// (its pair of encodings, our names of the one that is ours and which side that is, its
// conversion call), and the three entry points glibc looks up, written once for every
// module.
#pragma once

#include "gconv/names.h"
#include "generic_iconv/generic_iconv.h"

#include <gconv.h>

namespace icv_gconv {

// _generic_iconv's contract.
using convert_fn = size_t (*)(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                              char **outbuf, size_t *outbytesleft);

struct direction {
    const encoding_desc *from;
    const encoding_desc *to;
    // Our names of the encoding that is ours (ISO-2022-KR-ICV...), and whether they are the
    // step's target; otherwise its source.
    const named_encoding *names;
    bool names_are_target;
    convert_fn convert;
};

int init(const direction &d, __gconv_step *step);
void end(__gconv_step *step);
int convert(const direction &d, __gconv_step *step, __gconv_step_data *data,
            const unsigned char **inptrp, const unsigned char *inend, unsigned char **outbufstart,
            size_t *irreversible, int do_flush, int consume_incomplete);

} // namespace icv_gconv

// The entry points of a gconv module for direction D, with C linkage as glibc looks them up.
#define ICV_GCONV_ENTRY_POINTS(D)                                                                  \
    extern "C" GI_EXPORT int gconv_init(__gconv_step *step) {                                      \
        return icv_gconv::init(D, step);                                                           \
    }                                                                                              \
    extern "C" GI_EXPORT void gconv_end(__gconv_step *step) {                                      \
        icv_gconv::end(step);                                                                      \
    }                                                                                              \
    extern "C" GI_EXPORT int gconv(__gconv_step *step, __gconv_step_data *data,                    \
                                   const unsigned char **inptrp, const unsigned char *inend,       \
                                   unsigned char **outbufstart, size_t *irreversible,              \
                                   int do_flush, int consume_incomplete) {                         \
        return icv_gconv::convert(D, step, data, inptrp, inend, outbufstart, irreversible,         \
                                  do_flush, consume_incomplete);                                   \
    }
