// The conversion module UTF-8 to ISO-2022-KR: the one source that names both encodings. It
// binds them, and its conversion calls take the fast path for the pair.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/utf8_to_iso2022kr_fast.h"

extern const icv_module_def icv_module = {&utf8_desc, &iso2022kr_desc,
                                          &utf8_to_iso2022kr_fast::convert, nullptr};
