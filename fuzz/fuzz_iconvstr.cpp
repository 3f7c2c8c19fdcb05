// One-shot string conversion through _icv_iconvstr of either module, with any flag word and
// any size of output area: it reads and writes only inside its exactly sized areas, leaves
// its input unchanged, reports one of the conversion errors, and stops only where the
// interface lets it (never with E2BIG in front of the NUL that ends the string); after a
// conversion that was flushed the output ends in the initial shift state (ISO-2022-KR) or
// is well-formed UTF-8.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::forward_module();
    fuzz::reverse_module();
    return 0;
}

// Layout: a flag word (4 bytes), a mode byte (bit 0: the reverse module), the size of the
// output area (2 bytes, taken modulo twice the room the text can need), the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace fuzz;
    choices in(data, size);
    const uint32_t flags = in.word();
    const bool reverse = in.byte() & 1;
    const size_t room_choice = static_cast<size_t>(in.byte()) << 8 | in.byte();
    const std::string text = in.rest();
    const size_t room = room_choice % (2 * ample_room(text.size()) + 1);
    const module_under_test &m = reverse ? reverse_module() : forward_module();
    const std::string context = describe(flags, text) + (reverse ? " reverse" : " forward") +
                                " room " + std::to_string(room);

    auto input = exact_block(text.size());
    std::memcpy(input.get(), text.data(), text.size());
    auto output = exact_block(room);
    size_t in_left = text.size();
    size_t out_left = room;
    errno = 0;
    const size_t r =
        m.iconvstr(input.get(), &in_left, output.get(), &out_left, static_cast<int>(flags));
    const int err = r == FAILED ? errno : 0;

    if (in_left > text.size() || out_left > room)
        fail("counts grew", context);
    if (std::memcmp(input.get(), text.data(), text.size()) != 0)
        fail("the conversion wrote into its input", context);
    const size_t consumed = text.size() - in_left;
    const std::string out(output.get(), room - out_left);
    if (r == FAILED && err != EILSEQ && err != EINVAL && err != E2BIG)
        fail("a failure with an errno that is no conversion error", context);
    if (r != FAILED && r > consumed)
        fail("the result counts more bytes than were read", context);
    // Only a NUL (without SKIP_NUL) ends a successful string conversion early; the reverse
    // module reads the shift functions before it with it.
    if (r != FAILED && in_left != 0 &&
        ((flags & SKIP_NUL) || text.find('\0', consumed) == std::string::npos ||
         (!reverse && text[consumed] != '\0')))
        fail("a successful string conversion stopped before the end", context);
    const bool plain_text = text.find_first_of("\x0E\x0F\x1B") == std::string::npos;
    // A NUL ends the string in front of it even when the output is full there: E2BIG then
    // only comes from a flush that has no room for its SI.
    if (err == E2BIG && !reverse && plain_text && !(flags & SKIP_NUL) && consumed < text.size() &&
        text[consumed] == '\0') {
        const size_t shift = out.find_last_of("\x0E\x0F");
        if (shift == std::string::npos || out[shift] != '\x0E')
            fail("E2BIG in front of the NUL that ends the string", context);
    }
    const bool flushed = r != FAILED || err != E2BIG;
    if (flushed && !reverse && plain_text) {
        if (const char *fault = iso2022kr_fault(out))
            fail(fault, context + " wrote \"" + shown(out) + "\"");
    }
    if (flushed && reverse && !well_formed_utf8(out))
        fail("malformed UTF-8", context + " wrote \"" + shown(out) + "\"");
    return 0;
}
