// What every loop of this fast path takes, from the pieces that the fast paths share
// (modules/fast_path/), seen from this fast path's namespace.
#pragma once

#include "modules/fast_path/ascii_runs.h"
#include "modules/fast_path/byte_lanes.h"
#include "modules/fast_path/loop_inputs.h"
#include "modules/fast_path/utf8_entries.h"
#include "modules/fast_path/variant.h"

namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT {
using namespace fast_path::FAST_PATH_VARIANT;
} // namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT
