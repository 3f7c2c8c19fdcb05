// The gconv module from our EUC-KR names to UTF-8 (or glibc's INTERNAL), through the engine.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"

namespace {

const icv_gconv::direction REVERSE{&euckr_desc, &utf8_desc, &icv_gconv::EUCKR_NAMES, false,
                                   _generic_iconv};

} // namespace

ICV_GCONV_ENTRY_POINTS(REVERSE)
