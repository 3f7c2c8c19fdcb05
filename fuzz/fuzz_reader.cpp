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
    const fuzz::outcome whole = fuzz::check_streaming(fuzz::reverse_module(), data, size, true);
    const uint32_t flags = fuzz::fuzzed_flags(fuzz::choices(data, size).word());
    if ((flags & (ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX)) == 0 &&
        !fuzz::well_formed_utf8(whole.out))
        fuzz::fail("the reverse module wrote malformed UTF-8",
                   "fuzz input \"" +
                       fuzz::shown(std::string(reinterpret_cast<const char *>(data), size)) +
                       "\"\n  one call: " + fuzz::describe(whole));
    return 0;
}
