// The fast path's loops for CPUs with AVX2, BMI and BMI2: VEX code with BMI's bit steps, and
// the Korean-word loop's scan in 32-byte registers. entry.cpp builds only its own code for
// them, none of the headers from outside this folder.
#define FAST_PATH_LANES 2
#include "modules/utf8_to_iso2022kr_fast/entry.cpp"
