// The conversion module CP949 to UTF-8: its conversion calls take the fast path for the pair.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/double_byte_to_utf8_fast.h"

extern const icv_module_def icv_module = {&cp949_desc, &utf8_desc, &cp949_to_utf8_fast::convert,
                                          nullptr};
