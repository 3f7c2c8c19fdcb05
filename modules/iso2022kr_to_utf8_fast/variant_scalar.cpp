// The fast path's loops in plain integer code: the only build where the CPU has no SSE2 or
// the vector code is left out (ICV_VECTOR_CODE off), and a twin to test the others against.
#define FAST_PATH_LANES 0
#include "modules/iso2022kr_to_utf8_fast/entry.cpp"
