// Which build of the fast path's loops an object holds. Each variant_*.cpp defines
// UTF8_TO_ISO2022KR_FAST_LANES and compiles the same loops with it: 0 for plain integer
// code, 1 for SSE2, 2 for AVX2 with BMI and BMI2. FAST_PATH_VARIANT names the namespace
// that holds that build's entry, so that the three objects link into one module.
#pragma once

#define FAST_PATH_SCALAR 0
#define FAST_PATH_SSE2 1
#define FAST_PATH_AVX2 2

#ifndef UTF8_TO_ISO2022KR_FAST_LANES
#error "compile the loops through one of the variant_*.cpp files"
#endif

#if UTF8_TO_ISO2022KR_FAST_LANES == FAST_PATH_AVX2
#define FAST_PATH_VARIANT avx2
#elif UTF8_TO_ISO2022KR_FAST_LANES == FAST_PATH_SSE2
#define FAST_PATH_VARIANT sse2
#else
#define FAST_PATH_VARIANT scalar
#endif
