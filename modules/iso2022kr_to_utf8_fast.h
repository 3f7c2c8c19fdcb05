// The fast path (iconv_common_impl.h) from ISO-2022-KR to UTF-8: the conversion call of the module
// ISO-2022-KR to UTF-8, specialised for its pair of encodings (iso2022kr_to_utf8_fast/entry.cpp
// says how).
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/variant_choice.h"

namespace iso2022kr_to_utf8_fast {

// _generic_iconv's contract: the same bytes, result, errno, positions and state after every
// call, the fast path where it applies, through the variant that chosen_variant gives
// (variant_choice.h).
FAST_PATH_ENTRY_POINTS

} // namespace iso2022kr_to_utf8_fast
