// The streaming conversion: input through fixed-size buffers into the output.
#pragma once

#include "icv/icv.h"
#include "icvconv/input.h"
#include "icvconv/output.h"
#include "icvconv/replaced.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace icvconv {

struct StreamSettings {
    size_t buffer_size;
    bool progress;
    // The input is UTF-8, whose character boundaries every byte shows.
    bool utf8_input;
    // Counts the characters replaced for want of a code, when that is to be said; or null.
    ReplacedCharacters *replaced;
};

struct StreamReport {
    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
    // The sum of the module's results: input bytes of characters that the target could not
    // represent.
    uint64_t unrepresentable_bytes = 0;
    // False when a call that failed (and so returned no count) had converted some input:
    // its characters are missing from the sum.
    bool unrepresentable_exact = true;
};

// Converts all of `input` into `output` and flushes the conversion at the end. Throws
// Failure: exit_conversion_error with the position and bytes of bad input, exit_trouble
// for input and output errors. `report` is filled as far as the conversion got.
void convert_stream(icv_conv *cd, InputStream &input, Output &output,
                    const StreamSettings &settings, StreamReport &report);

} // namespace icvconv
