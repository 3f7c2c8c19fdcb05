// The end of what avx2_code_begin.h compiles for AVX2.
#include "modules/fast_path/variant.h"

#if FAST_PATH_LANES == FAST_PATH_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
