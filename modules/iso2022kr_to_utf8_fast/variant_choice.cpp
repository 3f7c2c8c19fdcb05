// The choice between the builds of the fast path's loops, made once (modules/fast_path/
// variant_choice.h says how).
#include "modules/iso2022kr_to_utf8_fast.h"

namespace iso2022kr_to_utf8_fast {

FAST_PATH_CHOICE(iso2022kr_to_utf8_fast)

} // namespace iso2022kr_to_utf8_fast
