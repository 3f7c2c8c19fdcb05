// The fast path's loops in 16-byte SSE2 registers, which every x86-64 CPU has.
#define FAST_PATH_LANES 1
#include "modules/double_byte_to_utf8_fast/entry.cpp"
