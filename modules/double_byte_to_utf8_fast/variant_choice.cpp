// The choice between the builds of the fast path's loops, made once for each source
// (modules/fast_path/variant_choice.h says how).
#include "modules/double_byte_to_utf8_fast.h"

namespace euckr_to_utf8_fast {
FAST_PATH_CHOICE(euckr_to_utf8_fast)
} // namespace euckr_to_utf8_fast

namespace cp949_to_utf8_fast {
FAST_PATH_CHOICE(cp949_to_utf8_fast)
} // namespace cp949_to_utf8_fast
