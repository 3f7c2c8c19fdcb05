// The fast path (iconv_common_impl.h) from ISO-2022-KR to UTF-8: the conversion call of the module
// ISO-2022-KR to UTF-8, specialised for its pair of encodings (iso2022kr_to_utf8_fast/).
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <cstddef>

namespace iso2022kr_to_utf8_fast {

// _generic_iconv's contract: the same bytes, result, errno, positions and state after every
// call, the fast path where it applies.
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft);

} // namespace iso2022kr_to_utf8_fast
