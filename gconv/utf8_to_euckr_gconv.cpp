// The gconv module from UTF-8 (or glibc's INTERNAL) to our EUC-KR names, through its fast path.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"
#include "modules/utf8_to_double_byte_fast.h"

namespace {

const icv_gconv::direction FORWARD{&utf8_desc, &euckr_desc, &icv_gconv::EUCKR_NAMES, true,
                                   utf8_to_euckr_fast::convert};

} // namespace

ICV_GCONV_ENTRY_POINTS(FORWARD)
