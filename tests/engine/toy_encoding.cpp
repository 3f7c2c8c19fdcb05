/*
 * Implements the toy encoding as callbacks gathered into descriptors for the engine. Reading turns
 * bytes into incs, the UCS-4 pair maps incs through almost unchanged, and writing turns them back
 * into bytes. Output depends on a shift flag in the udata block, so init must run before writing,
 * saving or resetting. Callbacks that fail on input or room report it through `_errno`.
 */
#include "engine/toy_encoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

toy_counters toy_source_counters;
toy_counters toy_target_counters;

namespace {

struct toy_udata {
    uint32_t shifted;
    uint32_t saved;
};

int init_udata(void **udata, toy_counters &counters) {
    // Counted before the failure check, so failed attempts show in the counter too.
    ++counters.init_calls;
    if (counters.fail_init) {
        errno = ENOMEM;
        return -1;
    }
    // An existing block is reused. `saved` is left unset, so restore() is meaningful only after
    // save().
    if (*udata == nullptr)
        *udata = malloc(sizeof(toy_udata));
    static_cast<toy_udata *>(*udata)->shifted = 0;
    return 1;
}

int init_source(void **udata) {
    return init_udata(udata, toy_source_counters);
}
int init_target(void **udata) {
    return init_udata(udata, toy_target_counters);
}

void save(void *udata) {
    auto *u = static_cast<toy_udata *>(udata);
    u->saved = u->shifted;
}

void restore(void *udata) {
    auto *u = static_cast<toy_udata *>(udata);
    u->shifted = u->saved;
}

int hex_to_int(uint32_t inc) {
    if (inc >= '0' && inc <= '9')
        return static_cast<int>(inc - '0');
    if (inc >= 'A' && inc <= 'F')
        return static_cast<int>(inc - 'A' + 10);
    return -1;
}

int read_char(generic_iconv_state *st, const unsigned char *in, size_t left, uint32_t *inc) {
    const unsigned char b = in[0];
    if (b < 0x80 || b == TOY_INC_WITHOUT_UCS4) {
        *inc = b;
        return 1;
    }
    // Consumes the byte but leaves `*inc` unwritten.
    if (b == 0xF0)
        return 1;
    if (b >= 0xC0 && b <= 0xDF) {
        // Must precede the read of in[1]. Nothing is consumed, so the lead can be offered again
        // with its second byte.
        if (left < 2) {
            st->_errno = EINVAL;
            return 0;
        }
        // Only the lead counts as illegal: in C3 41, the 41 is left to be read as 'A'.
        if (in[1] < 0x80) {
            st->_errno = EILSEQ;
            return 1;
        }
        *inc = static_cast<uint32_t>(b) << 8 | in[1];
        return 2;
    }
    st->_errno = EILSEQ;
    return 1;
}

int output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out, size_t left) {
    auto *u = static_cast<toy_udata *>(st->to_enc_udata);
    unsigned char bytes[3];
    size_t n = 0;
    const bool wide = inc > 0xFF;
    // Unshifted, 0xC281 becomes 0E C2 81; a following 'b' becomes 0F 62.
    if (wide != (u->shifted != 0))
        bytes[n++] = wide ? TOY_SO : TOY_SI;
    if (wide)
        bytes[n++] = static_cast<unsigned char>(inc >> 8);
    bytes[n++] = static_cast<unsigned char>(inc);
    // Checked before anything is written or `shifted` changes, so a call that fails for room can
    // be repeated.
    if (n > left) {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(out, bytes, n);
    u->shifted = wide;
    return static_cast<int>(n);
}

int reset_shift_state(generic_iconv_state *st, unsigned char *out, size_t left) {
    auto *u = static_cast<toy_udata *>(st->to_enc_udata);
    if (st->_errno != 0 || !u->shifted)
        return 0;
    if (left == 0) {
        st->_errno = E2BIG;
        return 0;
    }
    out[0] = TOY_SI;
    u->shifted = 0;
    return 1;
}

int inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (inc == TOY_INC_WITHOUT_UCS4)
        return 0;
    *ucs4 = inc;
    *ucs4_len = 4;
    return 4;
}

int ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t) {
    // 0xD181 can therefore be read from D1 81 but not written.
    if (*ucs4 >= 0xD000)
        return 0;
    *inc = *ucs4;
    return 4;
}

constexpr encoding_desc make_desc(int (*init)(void **)) {
    return {GENERIC_UCS4_NON_ID_CHARS,
            sizeof GENERIC_UCS4_NON_ID_CHARS,
            GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
            sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
            GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
            sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
            hex_to_int,
            init,
            save,
            restore,
            read_char,
            nullptr,
            output_char,
            nullptr,
            reset_shift_state,
            inc_to_ucs4,
            ucs4_to_inc};
}

} // namespace

const encoding_desc toy_source_desc = make_desc(init_source);
const encoding_desc toy_target_desc = make_desc(init_target);
const encoding_desc toy_desc = make_desc(init_target);
