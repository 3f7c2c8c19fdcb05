// The choice between the builds of the fast path's loops, made once for each target
// (modules/fast_path/variant_choice.h says how).
#include "modules/utf8_to_double_byte_fast.h"

namespace utf8_to_euckr_fast {
FAST_PATH_CHOICE(utf8_to_euckr_fast)
} // namespace utf8_to_euckr_fast

namespace utf8_to_cp949_fast {
FAST_PATH_CHOICE(utf8_to_cp949_fast)
} // namespace utf8_to_cp949_fast
