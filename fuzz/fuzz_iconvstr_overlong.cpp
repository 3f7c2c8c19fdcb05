// One-shot string conversion through _icv_iconvstr of either module with a count past the
// string: the string ends at its first NUL, which ends an exactly sized heap block, and the
// caller's count runs past the block by any amount up to SIZE_MAX. Without SKIP_NUL nothing
// behind the NUL belongs to the string, so the call neither reads past the block nor takes
// the NUL, and comes out as the same call with the block's size as its count does, which
// keeps the rules of check_string_call, and as the call over the string without its NUL:
// a sequence that the NUL cuts off is input cut off at the end.
#include "fuzz/string_call.h"

#include <algorithm>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::forward_module();
    fuzz::reverse_module();
    return 0;
}

namespace {

// The caller's count for a string in a block of size bytes: a few bytes past the block, a
// power of two (2^62 among them), SIZE_MAX or a little less, or anything past the block.
size_t overlong_length(uint8_t form, uint64_t amount, size_t size) {
    const size_t most = SIZE_MAX - size;
    switch (form % 4) {
    case 0:
        return size + 1 + amount % 64;
    case 1: {
        const size_t power = size_t{1} << (amount % std::numeric_limits<size_t>::digits);
        return power > size ? power : size + power;
    }
    case 2:
        return SIZE_MAX - amount % std::min<size_t>(most, 64);
    default:
        return size + 1 + amount % most;
    }
}

} // namespace

// Layout: a flag word (4 bytes, SKIP_NUL cleared), a mode byte (bit 0: the reverse module),
// the size of the output area (2 bytes, taken modulo twice the room the string can need),
// the form of the count (1 byte) and an amount for it (8 bytes), the text, cut at its first
// NUL, to which the NUL is appended.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace fuzz;
    choices in(data, size);
    const uint32_t flags = in.word() & ~static_cast<uint32_t>(SKIP_NUL);
    const bool reverse = in.byte() & 1;
    const size_t room_choice = static_cast<size_t>(in.byte()) << 8 | in.byte();
    const uint8_t form = in.byte();
    const uint64_t amount_high = in.word();
    const uint64_t amount = amount_high << 32 | in.word();
    std::string text = in.rest();
    text.resize(std::min(text.size(), text.find('\0')));
    const std::string string = text + '\0';
    const size_t room = room_choice % (2 * ample_room(string.size()) + 1);
    const size_t length = overlong_length(form, amount, string.size());
    const module_under_test &m = reverse ? reverse_module() : forward_module();
    const std::string context = describe(flags, string) + (reverse ? " reverse" : " forward") +
                                " room " + std::to_string(room);

    // First the call with the long count, so that a read past the block is what reports it.
    const std::string long_context = context + " length " + std::to_string(length);
    const call_outcome overlong = call_iconvstr(m, flags, string, length, room, long_context);
    const call_outcome exact = call_iconvstr(m, flags, string, string.size(), room, context);
    check_string_call(reverse, flags, string, exact, context);
    if (exact.consumed == string.size())
        fail("the conversion took the NUL that ends the string", context);
    if (overlong != exact)
        fail("a count past the NUL that ends the string changed the conversion",
             long_context + "\n  exact length: " + describe(exact) +
                 "\n  past the NUL: " + describe(overlong));
    // The NUL ends the string as the end of the input does: a sequence it cuts off is input
    // cut off at the end.
    const call_outcome unterminated = call_iconvstr(m, flags, text, text.size(), room, context);
    if (unterminated != exact)
        fail("the NUL ended the string otherwise than the end of the input",
             context + "\n  with the NUL:    " + describe(exact) +
                 "\n  without the NUL: " + describe(unterminated));
    return 0;
}
