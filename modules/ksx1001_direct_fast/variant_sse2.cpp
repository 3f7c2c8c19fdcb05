// The fast paths' loops in 16-byte SSE2 registers, which every x86-64 CPU has.
#define FAST_PATH_LANES 1
#include "modules/ksx1001_direct_fast/entry.cpp"
