// Which build of a fast path's loops an object holds. Each fast path's variant_*.cpp files
// define FAST_PATH_LANES and compile the same loops with it: 0 for plain integer code, 1 for
// SSE2, 2 for AVX2 with BMI and BMI2. FAST_PATH_VARIANT names the namespace that holds that
// build's entry (and the shared pieces of this folder as that build has them), so that the
// three objects link into one module.
#pragma once

#define FAST_PATH_SCALAR 0
#define FAST_PATH_SSE2 1
#define FAST_PATH_AVX2 2

#ifndef FAST_PATH_LANES
#error "compile the loops through one of the variant_*.cpp files"
#endif

#if FAST_PATH_LANES == FAST_PATH_AVX2
#define FAST_PATH_VARIANT avx2
#elif FAST_PATH_LANES == FAST_PATH_SSE2
#define FAST_PATH_VARIANT sse2
#else
#define FAST_PATH_VARIANT scalar
#endif
