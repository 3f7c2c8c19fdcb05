// The fast path's loops in 16-byte SSE2 registers, which every x86-64 CPU has.
#define FAST_PATH_LANES 1
#include "modules/utf8_to_double_byte_fast/entry.cpp"
