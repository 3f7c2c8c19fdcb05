// The fast paths' loops for CPUs with AVX2, BMI and BMI2: VEX code with BMI's bit steps.
#define FAST_PATH_LANES 2
#include "modules/ksx1001_direct_fast/entry.cpp"
