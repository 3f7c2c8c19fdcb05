// The conversion module UTF-8 to ISO-2022-KR: the one source that names both encodings.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"

extern "C" GI_EXPORT void *_icv_open(const char *) {
    return icv_open_pair(&utf8_desc, &iso2022kr_desc);
}
