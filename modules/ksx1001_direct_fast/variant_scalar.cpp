// The fast paths' loops in plain integer code: the only build where the CPU has no SSE2 or
// the vector code is left out (ICV_VECTOR_CODE off), and a twin to test the others against.
#define FAST_PATH_LANES 0
#include "modules/ksx1001_direct_fast/entry.cpp"
