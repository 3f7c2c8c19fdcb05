// The gconv module from our EUC-KR names to UTF-8 (or glibc's INTERNAL), through its fast path.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"
#include "modules/double_byte_to_utf8_fast.h"

namespace {

const icv_gconv::direction REVERSE{&euckr_desc, &utf8_desc, &icv_gconv::EUCKR_NAMES, false,
                                   euckr_to_utf8_fast::convert};

} // namespace

ICV_GCONV_ENTRY_POINTS(REVERSE)
