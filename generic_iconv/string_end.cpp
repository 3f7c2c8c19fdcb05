// One-shot string mode's end of a call: what is left of a string after the output is full.
#include "generic_iconv/engine_internal.h"

using namespace generic_iconv_engine;

// In string mode with the output full: whether what is left of the string writes nothing
// (shift functions alone and the NULs that SKIP_NUL drops, up to the NUL that ends the
// string or the end of the input). Then the string is complete, and c moves over those
// bytes; otherwise the reader is left as it was.
bool generic_iconv_engine::string_rest_writes_nothing(generic_iconv_state *st, cursor &c) {
    if (!st->via_iconvstr)
        return false;
    const call_ops r(st);
    reader_checkpoint checkpoint(st, r);
    checkpoint.save();
    const bool skip_nul = (st->flags & SKIP_NUL) != 0;
    cursor p = c;
    string_end end(st);
    end.bound(p);
    for (;;) {
        if (end.at_nul(p)) {
            if (!skip_nul)
                break;
            end.skip_nul(p);
            continue;
        }
        if (p.in_left == 0)
            break;
        uint32_t inc = NO_CHAR_INC;
        const int n = r.read(st, p.in, p.in_left, &inc);
        const bool read = st->_errno == 0 && n > 0;
        if (read && inc == 0 && !skip_nul)
            break;
        if (!read || (inc != NO_CHAR_INC && inc != 0)) {
            st->_errno = 0;
            checkpoint.restore();
            return false;
        }
        p.consume(static_cast<size_t>(n));
    }
    end.unbound(p);
    c = p;
    return true;
}
