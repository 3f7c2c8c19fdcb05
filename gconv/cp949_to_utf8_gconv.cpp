// The gconv module from our CP949 names to UTF-8 (or glibc's INTERNAL), through the engine.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"
#include "gconv/bridge.h"

namespace {

const icv_gconv::direction REVERSE{&cp949_desc, &utf8_desc, &icv_gconv::CP949_NAMES, false,
                                   _generic_iconv};

} // namespace

ICV_GCONV_ENTRY_POINTS(REVERSE)
