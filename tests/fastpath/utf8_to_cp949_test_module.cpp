// A module of UTF-8 to CP949 for the fast path's tests alone: the pair bound with the fast
// path, as the module's own source binds it.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/utf8_to_double_byte_fast.h"

extern const icv_module_def icv_module = {&utf8_desc, &cp949_desc, &utf8_to_cp949_fast::convert};
