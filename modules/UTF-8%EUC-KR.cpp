// The conversion module UTF-8 to EUC-KR: its conversion calls take the fast path for the pair.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/utf8_to_double_byte_fast.h"

extern const icv_module_def icv_module = {&utf8_desc, &euckr_desc, &utf8_to_euckr_fast::convert,
                                          nullptr};
