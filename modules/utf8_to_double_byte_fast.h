// The fast paths (iconv_common_impl.h) from UTF-8 to EUC-KR and from UTF-8 to CP949: the
// conversion calls of those two modules, specialised for their pairs of encodings
// (utf8_to_double_byte_fast/entry.cpp says how). A module binds its pair with its convert:
//
//   extern const icv_module_def icv_module = {&utf8_desc, &euckr_desc,
//                                             &utf8_to_euckr_fast::convert};
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/variant_choice.h"

// Each convert keeps _generic_iconv's contract: the same bytes, result, errno, positions
// and state, for every conversion, the fast path where it applies and the engine everywhere
// else, through the variant that chosen_variant gives (variant_choice.h).
namespace utf8_to_euckr_fast {
FAST_PATH_ENTRY_POINTS
} // namespace utf8_to_euckr_fast

namespace utf8_to_cp949_fast {
FAST_PATH_ENTRY_POINTS
} // namespace utf8_to_cp949_fast
