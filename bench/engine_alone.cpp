// A module that converts through the engine alone, with no fast road: the benchmark's
// measure of the engine. The build names the pair (ICV_BENCH_FROM, ICV_BENCH_TO); defining no
// module_convert leaves every conversion call to the engine.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"

extern "C" GI_EXPORT void *_icv_open(const char *) {
    return icv_open_pair(&ICV_BENCH_FROM, &ICV_BENCH_TO);
}
