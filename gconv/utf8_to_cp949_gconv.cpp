// The gconv module from UTF-8 (or glibc's INTERNAL) to our CP949 names, through its fast path.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"
#include "modules/utf8_to_double_byte_fast.h"

namespace {

const icv_gconv::direction FORWARD{&utf8_desc, &cp949_desc, &icv_gconv::CP949_NAMES, true,
                                   utf8_to_cp949_fast::convert};

} // namespace

ICV_GCONV_ENTRY_POINTS(FORWARD)
