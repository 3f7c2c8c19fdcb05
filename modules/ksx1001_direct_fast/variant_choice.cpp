// The choice between the builds of the fast paths' loops, made once for each direction
// (modules/fast_path/variant_choice.h says how).
#include "modules/ksx1001_direct_fast.h"

namespace iso2022kr_to_euckr_fast {
FAST_PATH_CHOICE(iso2022kr_to_euckr_fast)
} // namespace iso2022kr_to_euckr_fast

namespace euckr_to_iso2022kr_fast {
FAST_PATH_CHOICE(euckr_to_iso2022kr_fast)
} // namespace euckr_to_iso2022kr_fast
