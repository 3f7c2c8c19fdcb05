// glibc's INTERNAL form as the engine's source, for a step that any source but UTF-8 feeds.
#pragma once

#include "generic_iconv/generic_iconv.h"

namespace icv_gconv {

// UTF-8's descriptor with a wide reader that, while a hex replacement flag is set, records
// the character's UTF-8 bytes for its escape: the 4 bytes of an INTERNAL character are no
// text anyone restores, while its UTF-8 bytes are the escape a UTF-8 source gives.
const encoding_desc *internal_source();

} // namespace icv_gconv
