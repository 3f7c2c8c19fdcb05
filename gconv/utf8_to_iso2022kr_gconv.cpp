// The gconv module from UTF-8 (or glibc's INTERNAL) to our ISO-2022-KR names.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"
#include "modules/utf8_to_iso2022kr_fast.h"

namespace {

// The conversion call of this direction: the module's own fast path.
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    return utf8_to_iso2022kr_fast::convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

const icv_gconv::direction FORWARD{&utf8_desc, &iso2022kr_desc, &icv_gconv::ISO2022KR_NAMES, true,
                                   convert};

} // namespace

ICV_GCONV_ENTRY_POINTS(FORWARD)
