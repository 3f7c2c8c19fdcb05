// The ISO-2022-KR to UTF-8 module's reader on any bytes under any flag word: cutting the
// input and the output anywhere gives what one call gives, and unless restored hex escapes
// may write arbitrary bytes, the output is well-formed UTF-8.
//
// Where an error is reported may differ by the designators and shift functions in front of
// a character whose code is outside the table (see same_stop): the reader reads them with
// the character, so one call reports the error in front of them, while a call that starts
// behind them, because an earlier call ended there, reports it at the character itself.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::reverse_module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::check_reader_to_utf8(fuzz::reverse_module(), data, size, true);
    return 0;
}
