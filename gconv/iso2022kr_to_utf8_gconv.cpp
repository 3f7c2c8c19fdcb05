// The gconv module from our ISO-2022-KR names to UTF-8 (or glibc's INTERNAL).
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"
#include "modules/iso2022kr_to_utf8_fast.h"

namespace {

// The conversion call of this direction: the module's own fast path.
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    return iso2022kr_to_utf8_fast::convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

const icv_gconv::direction REVERSE{&iso2022kr_desc, &utf8_desc, &icv_gconv::ISO2022KR_NAMES, false,
                                   convert};

} // namespace

ICV_GCONV_ENTRY_POINTS(REVERSE)
