// The streaming conversion: input through fixed-size buffers into the output.
#pragma once

#include "icvconv/conversion.h"
#include "icvconv/input.h"
#include "icvconv/output.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace icvconv {

struct StreamSettings {
    size_t buffer_size;
    bool progress;
    // The input is UTF-8, whose character boundaries every byte shows.
    bool utf8_input;
};

struct StreamReport {
    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
    // Input bytes of characters that the target could not represent.
    uint64_t unrepresentable_bytes = 0;
    // False when a call that failed (and so returned no count) had converted some input:
    // its characters are missing from the sum.
    bool unrepresentable_exact = true;
    // The bytes counted are those of the input's UTF-8 form on its way to the target.
    bool counted_in_utf8 = false;
};

// Converts all of `input` into `output` and flushes the conversion at the end. Throws
// Failure: exit_conversion_error with the position and bytes of bad input, exit_trouble
// for input and output errors. `report` is filled as far as the conversion got.
void convert_stream(Conversion &conversion, InputStream &input, Output &output,
                    const StreamSettings &settings, StreamReport &report);

} // namespace icvconv
