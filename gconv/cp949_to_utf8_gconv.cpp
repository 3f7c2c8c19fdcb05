// The gconv module from our CP949 names to UTF-8 (or glibc's INTERNAL), through its fast path.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"
#include "modules/double_byte_to_utf8_fast.h"

namespace {

const icv_gconv::direction REVERSE{&cp949_desc, &utf8_desc, &icv_gconv::CP949_NAMES, false,
                                   cp949_to_utf8_fast::convert};

} // namespace

ICV_GCONV_ENTRY_POINTS(REVERSE)
