// The UTF-8 to EUC-KR module under any flag word: cutting the input and the output anywhere
// gives the bytes, the error and the error position of one call.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::euckr_writer_module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::check_streaming(fuzz::euckr_writer_module(), data, size, false);
    return 0;
}
