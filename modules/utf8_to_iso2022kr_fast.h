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

} // namespace utf8_to_iso2022kr_fast
