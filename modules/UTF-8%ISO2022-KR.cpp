// The conversion module UTF-8 to ISO-2022-KR: the one source that names both encodings. It
// binds them at open, and its conversion calls take the fast road for the pair.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/utf8_to_iso2022kr.h"

extern "C" GI_EXPORT void *_icv_open(const char *) {
    return icv_open_pair(&utf8_desc, &iso2022kr_desc);
}

size_t module_convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
    return utf8_to_iso2022kr::iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
