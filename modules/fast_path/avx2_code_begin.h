// In the AVX2 build of a fast path, every function defined from here to avx2_code_end.h is
// compiled for AVX2, BMI and BMI2. Include it after every header from outside the fast
// path's own folders, whose inline functions the linker may keep from any object and which
// must therefore stay as they are for every CPU (fastpath_avx2_object_test checks that).
#include "modules/fast_path/variant.h"

#if FAST_PATH_LANES == FAST_PATH_AVX2
#include <immintrin.h>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif
#endif
