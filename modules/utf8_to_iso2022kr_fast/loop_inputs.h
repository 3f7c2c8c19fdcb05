// What every loop of this fast path takes, from the pieces that the fast paths share
// (modules/fast_path/): the byte lanes, the span of the input and the output, the stop
// bytes, the ASCII runs and the UTF-8 form readers, seen from this fast path's namespace.
#pragma once

#include "modules/fast_path/ascii_runs.h"
#include "modules/fast_path/byte_lanes.h"
#include "modules/fast_path/loop_inputs.h"
#include "modules/fast_path/utf8_forms.h"
#include "modules/fast_path/variant.h"

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
using namespace fast_path::FAST_PATH_VARIANT;
} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT
