// The conversion module CP949 to UTF-8: the engine alone over the two encodings.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"

extern const icv_module_def icv_module = {&cp949_desc, &utf8_desc, nullptr, nullptr};
