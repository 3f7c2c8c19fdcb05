// The fast path (iconv_common_impl.h) from UTF-8 to ISO-2022-KR: the conversion call of the module
// UTF-8 to ISO-2022-KR, specialised for its pair of encodings (utf8_to_iso2022kr_fast/entry.cpp
// says how).
#pragma once

#include "generic_iconv/generic_iconv.h"

namespace utf8_to_iso2022kr_fast {

// _generic_iconv's contract: the same bytes, result, errno, positions and state, for every
// conversion, the fast path where it applies and the engine everywhere else. Goes through
// the variant that chosen_variant gives.
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft);

using convert_fn = size_t (*)(generic_iconv_state *, char **, size_t *, char **, size_t *);

// A build of the fast path's loops (utf8_to_iso2022kr_fast/variant_*.cpp): "scalar", "sse2"
// or "avx2", and its convert.
struct variant {
    const char *name;
    convert_fn convert;
};

// The variant that name asks for, where the build holds it and the CPU runs it; else (name
// null, unknown or not runnable here) the fastest of those that the CPU runs.
const variant &variant_for(const char *name);
// The variant that convert takes: variant_for the environment's ICV_FAST_PATH_VARIANT, asked
// once, at the first call.
const variant &chosen_variant();

// Each variant's entry, in a namespace of its own; the build holds scalar's everywhere and
// the others on x86-64.
namespace scalar {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft);
}
namespace sse2 {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft);
}
namespace avx2 {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft);
}

} // namespace utf8_to_iso2022kr_fast
