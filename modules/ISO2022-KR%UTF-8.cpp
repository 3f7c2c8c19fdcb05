// The conversion module ISO-2022-KR to UTF-8: the same engine and encodings as UTF-8 to
// ISO-2022-KR, bound the other way round, with the fast road for the pair.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/iso2022kr_to_utf8_fast.h"

extern "C" GI_EXPORT void *_icv_open(const char *) {
    return icv_open_pair(&iso2022kr_desc, &utf8_desc);
}

size_t module_convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
    return iso2022kr_to_utf8::iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
