// The engine's hooks that the ordinary road leaves off: a composition table matched while
// reading or expanded while writing, which only a conversion state set up by hand switches
// on, and a direct converter from source incs to target incs, which a module binds for a
// pair whose encodings share a character set (icv_module_def).
#include "generic_iconv/engine_internal.h"

#include <cassert>

namespace generic_iconv_engine {

// ---- Composition matching ------------------------------------------------------------

const comp_entry *find_comp_inc(const generic_iconv_state *st, uint32_t comp_inc) {
    for (size_t i = 0; i < st->comp_len; ++i)
        if (st->comp_table[i].comp_inc == comp_inc)
            return &st->comp_table[i];
    return nullptr;
}

namespace {

enum class compose_outcome { none, open, complete };

compose_outcome compose_match(const uint32_t *comp_buf, size_t buf_len, const comp_entry *table,
                              size_t comp_len, uint32_t *inc) {
    assert(buf_len && comp_len && inc);
    for (size_t i = 0; i < comp_len; ++i) {
        const comp_entry &e = table[i];
        if (e.seq_len < buf_len || !std::equal(comp_buf, comp_buf + buf_len, e.seq))
            continue;
        if (e.seq_len == buf_len) {
            *inc = e.comp_inc;
            return compose_outcome::complete;
        }
        // A sequence can grow no further than the values an entry holds.
        return buf_len < MAX_COMP_SEQ_LEN ? compose_outcome::open : compose_outcome::none;
    }
    return compose_outcome::none;
}

} // namespace

read_result compose_read(generic_iconv_state *st, const call_ops &r, cursor &c,
                         reader_checkpoint &checkpoint, uint32_t *inc, size_t *len) {
    for (;;) {
        const size_t carried = st->comp_buf_len;
        const unsigned char *p = c.in;
        size_t left = c.in_left;
        bool open = true;
        while (open && left != 0) {
            uint32_t v = NO_CHAR_INC;
            const int n = r.read(st, p, left, &v);
            if (st->_errno != 0 || v == NO_CHAR_INC || n <= 0) {
                open = false;
                break;
            }
            st->comp_buf[st->comp_buf_len++] = v;
            p += n;
            left -= static_cast<size_t>(n);
            uint32_t comp_inc = 0;
            switch (compose_match(st->comp_buf, st->comp_buf_len, st->comp_table, st->comp_len,
                                  &comp_inc)) {
            case compose_outcome::complete:
                st->comp_buf_len = 0;
                *inc = comp_inc;
                *len = static_cast<size_t>(p - c.in);
                return read_result::character;
            case compose_outcome::none:
                open = false;
                break;
            case compose_outcome::open:
                break;
            }
        }
        if (open) {
            checkpoint.save();
            *len = c.in_left;
            return read_result::character;
        }
        checkpoint.restore();
        st->_errno = 0;
        st->comp_buf_len = carried;
        if (carried == 0) {
            // The first character stands alone; read it again so that its length, its
            // error and the source's state are those of a plain read.
            const int n = r.read(st, c.in, c.in_left, inc);
            *len = n > 0 ? static_cast<size_t>(n) : 0;
            return read_result::character;
        }
        if (!write_first_held(st, r, st->comp_buf, st->comp_buf_len, c))
            return read_result::stop;
        st->raw_len = 0;
        checkpoint.save();
        if (c.out_left == 0)
            return read_result::progress;
    }
}

// ---- The direct converter ------------------------------------------------------------

bool map_direct(generic_iconv_state *st, const call_ops &r, uint32_t inc,
                const unsigned char *start, size_t len, inc_batch &b) {
    const int d = st->direct_conv(b.incs, inc);
    if (d > 0 || d < -1) {
        b.count = 1;
        return true;
    }
    if (d == -1)
        return false;
    uint32_t ucs4[UCS4_BUF_CAPACITY];
    size_t ucs4_len = 0;
    if (r.inc_to_ucs4(ucs4, &ucs4_len, inc) <= 0)
        ucs4_len = 0;
    handle_non_identical(st, start, len, ucs4, ucs4_len, b);
    return true;
}

void direct_held_inc(generic_iconv_state *st, uint32_t src, uint32_t *dst) {
    // The value was converted once already, so the converter cannot refuse it now.
    [[maybe_unused]] const size_t ret_len = static_cast<size_t>(st->direct_conv(dst, src));
    assert(ret_len > 0);
}

} // namespace generic_iconv_engine
