// The conversion module ISO-2022-KR to UTF-8: the same engine and encodings as UTF-8 to
// ISO-2022-KR, bound the other way round, with the fast path for the pair.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/iso2022kr_to_utf8_fast.h"

extern const icv_module_def icv_module = {&iso2022kr_desc, &utf8_desc,
                                          &iso2022kr_to_utf8_fast::convert, nullptr};
