// The fast path's loops for CPUs with AVX2, BMI and BMI2: VEX code with BMI's bit steps.
#define FAST_PATH_LANES 2
#include "modules/iso2022kr_to_utf8_fast/entry.cpp"
