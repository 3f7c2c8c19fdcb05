// The conversion module UTF-8 to EUC-KR: the engine alone over the two encodings.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"

extern const icv_module_def icv_module = {&utf8_desc, &euckr_desc, nullptr, nullptr};
