// The fast path's loops in 16-byte SSE2 registers, which every x86-64 CPU has.
#define FAST_PATH_LANES 1
#include "modules/iso2022kr_to_utf8_fast/entry.cpp"
