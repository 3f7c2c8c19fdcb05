// The conversion module UTF-8 to CP949: its conversion calls take the fast path for the pair.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/utf8_to_double_byte_fast.h"

extern const icv_module_def icv_module = {&utf8_desc, &cp949_desc, &utf8_to_cp949_fast::convert,
                                          nullptr};
