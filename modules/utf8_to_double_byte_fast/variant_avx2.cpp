// The fast path's loops for CPUs with AVX2, BMI and BMI2: VEX code with BMI's bit steps.
#define FAST_PATH_LANES 2
#include "modules/utf8_to_double_byte_fast/entry.cpp"
