// The fast path (iconv_common_impl.h) from UTF-8 to ISO-2022-KR: the conversion call of the module
// UTF-8 to ISO-2022-KR, specialised for its pair of encodings (utf8_to_iso2022kr_fast/entry.cpp
// says how).
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/variant_choice.h"

namespace utf8_to_iso2022kr_fast {

using convert_fn = fast_path::convert_fn;
// A build of the fast path's loops (utf8_to_iso2022kr_fast/variant_*.cpp): "scalar", "sse2"
// or "avx2", and its convert.
using variant = fast_path::variant;

// _generic_iconv's contract: the same bytes, result, errno, positions and state, for every
// conversion, the fast path where it applies and the engine everywhere else. Goes through
// the variant that chosen_variant gives. variant_for(name) gives the variant that name asks
// for, where the build holds it and the CPU runs it; else (name null, unknown or not
// runnable here) the fastest of those that the CPU runs. chosen_variant, the variant that
// convert takes, is variant_for the environment's ICV_FAST_PATH_VARIANT, asked once, at the
// first call.
FAST_PATH_ENTRY_POINTS

} // namespace utf8_to_iso2022kr_fast
