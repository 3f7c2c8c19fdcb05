// The gconv module from UTF-8 (or glibc's INTERNAL) to our CP949 names, through the engine.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"

namespace {

const icv_gconv::direction FORWARD{&utf8_desc, &cp949_desc, &icv_gconv::CP949_NAMES, true,
                                   _generic_iconv};

} // namespace

ICV_GCONV_ENTRY_POINTS(FORWARD)
