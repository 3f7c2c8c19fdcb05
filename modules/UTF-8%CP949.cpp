// The conversion module UTF-8 to CP949: the engine alone over the two encodings.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"

extern const icv_module_def icv_module = {&utf8_desc, &cp949_desc, nullptr, nullptr};
