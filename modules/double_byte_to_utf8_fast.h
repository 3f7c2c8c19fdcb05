// The fast paths (iconv_common_impl.h) from EUC-KR and from CP949 to UTF-8: the conversion
// calls of those two modules, specialised for their pairs of encodings
// (double_byte_to_utf8_fast/entry.cpp says how). A module binds its pair with its convert:
//
//   extern const icv_module_def icv_module = {&euckr_desc, &utf8_desc,
//                                             &euckr_to_utf8_fast::convert};
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/variant_choice.h"

// Each convert keeps _generic_iconv's contract: the same bytes, result, errno, positions
// and state after every call, the fast path where it applies, through the variant that
// chosen_variant gives (variant_choice.h).
namespace euckr_to_utf8_fast {
FAST_PATH_ENTRY_POINTS
} // namespace euckr_to_utf8_fast

namespace cp949_to_utf8_fast {
FAST_PATH_ENTRY_POINTS
} // namespace cp949_to_utf8_fast
