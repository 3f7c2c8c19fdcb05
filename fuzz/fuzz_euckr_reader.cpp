// The EUC-KR to UTF-8 module's reader on any bytes under any flag word: cutting the input
// and the output anywhere gives what one call gives, and unless restored hex escapes may
// write arbitrary bytes, the output is well-formed UTF-8.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::euckr_reader_module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::check_reader_to_utf8(fuzz::euckr_reader_module(), data, size, false);
    return 0;
}
