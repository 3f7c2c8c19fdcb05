// The fast path (iconv_common_impl.h) from UTF-8 to ISO-2022-KR: the conversion call of the module
// UTF-8 to ISO-2022-KR, specialised for its pair of encodings (utf8_to_iso2022kr_fast.cpp says
// how).
#pragma once

#include "generic_iconv/generic_iconv.h"

namespace utf8_to_iso2022kr_fast {

// _generic_iconv's contract: the same bytes, result, errno, positions and state, for every
// conversion, the fast path where it applies and the engine everywhere else.
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft);

#if ICV_FAST_PATH_AVX2
// The two builds of the fast path that convert chooses between: for every x86-64 CPU, and
// for those with AVX2 and BMI2.
size_t convert_baseline(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft);
size_t convert_avx2(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
#endif

} // namespace utf8_to_iso2022kr_fast
