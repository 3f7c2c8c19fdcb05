// One-shot string conversion through _icv_iconvstr of either module, with any flag word and
// any size of output area, over exactly sized areas: it reads and writes only inside them,
// leaves its input unchanged and keeps the rules of check_string_call.
#include "fuzz/string_call.h"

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

    const call_outcome c = call_iconvstr(m, flags, text, text.size(), room, context);
    check_string_call(reverse, flags, text, c, context);
    return 0;
}
