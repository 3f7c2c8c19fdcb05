// The gconv module from UTF-8 (or glibc's INTERNAL) to our EUC-KR names, through the engine.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"

namespace {

const icv_gconv::direction FORWARD{&utf8_desc, &euckr_desc, &icv_gconv::EUCKR_NAMES, true,
                                   _generic_iconv};

} // namespace

ICV_GCONV_ENTRY_POINTS(FORWARD)
