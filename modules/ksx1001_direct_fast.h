// The fast paths (iconv_common_impl.h) of the direct pair, ISO-2022-KR to EUC-KR and back:
// the conversion calls of those two modules, specialised for their pair of encodings
// (ksx1001_direct_fast/entry.cpp says how). A module binds its pair with its convert and its
// direct converter:
//
//   extern const icv_module_def icv_module = {&iso2022kr_desc, &euckr_desc,
//                                             &iso2022kr_to_euckr_fast::convert,
//                                             &ksx1001_direct::iso2022kr_to_euckr};
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/variant_choice.h"

// Each convert keeps _generic_iconv's contract: the same bytes, result, errno, positions
// and state after every call, the fast path where it applies, through the variant that
// chosen_variant gives (variant_choice.h).
namespace iso2022kr_to_euckr_fast {
FAST_PATH_ENTRY_POINTS
} // namespace iso2022kr_to_euckr_fast

namespace euckr_to_iso2022kr_fast {
FAST_PATH_ENTRY_POINTS
} // namespace euckr_to_iso2022kr_fast
