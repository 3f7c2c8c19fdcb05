// The conversion module EUC-KR to UTF-8: its conversion calls take the fast path for the pair.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/double_byte_to_utf8_fast.h"

extern const icv_module_def icv_module = {&euckr_desc, &utf8_desc, &euckr_to_utf8_fast::convert,
                                          nullptr};
