// The choice between the builds of the fast path's loops, made once (modules/fast_path/
// variant_choice.h says how).
#include "modules/utf8_to_iso2022kr_fast.h"

namespace utf8_to_iso2022kr_fast {

FAST_PATH_CHOICE(utf8_to_iso2022kr_fast)

} // namespace utf8_to_iso2022kr_fast
