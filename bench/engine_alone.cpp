// A module that converts through the engine alone, with no fast path: the benchmark's
// measure of the engine. The build names the pair (ICV_BENCH_FROM, ICV_BENCH_TO).
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/iconv_common_impl.h"

extern const icv_module_def icv_module = {&ICV_BENCH_FROM, &ICV_BENCH_TO, nullptr, nullptr};
