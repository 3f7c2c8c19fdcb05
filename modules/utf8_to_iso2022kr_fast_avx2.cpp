// The fast path from UTF-8 to ISO-2022-KR built for CPUs with AVX2 and BMI2: the same source,
// compiled for them from its own includes on (utf8_to_iso2022kr_fast.cpp says how).
#define UTF8_TO_ISO2022KR_FAST_AVX2 1
#include "modules/utf8_to_iso2022kr_fast.cpp"
