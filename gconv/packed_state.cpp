// The layout of the packed word, least significant bit first:
//
//   bits  0-5   ISO-2022-KR state of the source side: reader state (2), last settled
//               reader state (2), shift (1), designator written (1); zero for a side
//               without shift state (UTF-8, EUC-KR, CP949)
//   bits  6-11  the same for the target side
//   bits 12-14  hex-escape characters held (0-5)
//   bits 15-49  those characters, 7 bits each: the prefixes and digits are ASCII
//   bits 50-52  the reader's record: designator, shift function, and whether it is SO
//               (EUC-KR's and CP949's readers keep none)
//   bits 53-62  output bytes waiting for the next step
//
// A zero word is the initial state, as glibc leaves it at open and reset.
#include "gconv/packed_state.h"

#include "encodings/ISO2022-KR.h"

#include <cstring>

namespace icv_gconv {

namespace {

constexpr unsigned TARGET_WORD_SHIFT = 6;
constexpr unsigned HELD_COUNT_SHIFT = 12;
constexpr unsigned HELD_SHIFT = 15;
constexpr unsigned HELD_BITS = 7;
constexpr size_t MAX_HELD = 5;
constexpr unsigned RECORD_SHIFT = 50;
constexpr unsigned PENDING_SHIFT = 53;

constexpr uint64_t RECORD_DESIGNATOR = 1;
constexpr uint64_t RECORD_SHIFT_FUNCTION = 2;
constexpr uint64_t RECORD_SO = 4;

uint64_t field(uint64_t bits, unsigned shift, unsigned width) {
    return (bits >> shift) & ((uint64_t{1} << width) - 1);
}

iso2022kr_udata *iso2022kr_side(const encoding_desc *desc, uint64_t &block) {
    return desc == &iso2022kr_desc ? reinterpret_cast<iso2022kr_udata *>(&block) : nullptr;
}

const iso2022kr_udata *iso2022kr_side(const encoding_desc *desc, const uint64_t &block) {
    return desc == &iso2022kr_desc ? reinterpret_cast<const iso2022kr_udata *>(&block) : nullptr;
}

void unpack_word(uint64_t six, iso2022kr_udata *u) {
    iso2022kr_states &s = u->curr_states;
    s._gstate = static_cast<unsigned>(six & 3);
    s._last_gstate = static_cast<unsigned>((six >> 2) & 3);
    s._shift = static_cast<unsigned>((six >> 4) & 1);
    s._designated = static_cast<unsigned>((six >> 5) & 1);
    u->saved_states = s;
}

bool pack_word(const iso2022kr_udata *u, uint64_t &six) {
    const iso2022kr_states &s = u->curr_states;
    if (s._gstate > 3 || s._last_gstate > 3 || s._shift > 1 || s._designated > 1)
        return false;
    six = s._gstate | s._last_gstate << 2 | s._shift << 4 | uint64_t{s._designated} << 5;
    return true;
}

// The reader's record between calls holds only shift functions: the designator, the shift
// function in effect, or both.
bool pack_record(const generic_iconv_state &st, uint64_t &record) {
    using iso2022kr::DESIGNATOR;
    record = 0;
    size_t at = 0;
    const size_t len = st.raw_len;
    if (len >= sizeof DESIGNATOR && std::memcmp(st.raw_bytes, DESIGNATOR, sizeof DESIGNATOR) == 0) {
        record |= RECORD_DESIGNATOR;
        at = sizeof DESIGNATOR;
    }
    if (at < len && (st.raw_bytes[at] == iso2022kr::SO || st.raw_bytes[at] == iso2022kr::SI)) {
        record |= RECORD_SHIFT_FUNCTION | (st.raw_bytes[at] == iso2022kr::SO ? RECORD_SO : 0);
        ++at;
    }
    return at == len;
}

void unpack_record(uint64_t record, generic_iconv_state &st) {
    using iso2022kr::DESIGNATOR;
    size_t len = 0;
    if (record & RECORD_DESIGNATOR) {
        std::memcpy(st.raw_bytes, DESIGNATOR, sizeof DESIGNATOR);
        len = sizeof DESIGNATOR;
    }
    if (record & RECORD_SHIFT_FUNCTION)
        st.raw_bytes[len++] = (record & RECORD_SO) ? iso2022kr::SO : iso2022kr::SI;
    st.raw_len = len;
}

} // namespace

size_t packed_state::pending() const {
    return static_cast<size_t>(field(bits, PENDING_SHIFT, 10));
}

void packed_state::set_pending(size_t n) {
    bits = (bits & ~(uint64_t{MAX_PENDING} << PENDING_SHIFT)) | uint64_t{n} << PENDING_SHIFT;
}

packed_state load(const mbstate_t *state) {
    packed_state p;
    p.bits = static_cast<uint32_t>(state->__count) | uint64_t{state->__value.__wch} << 32;
    return p;
}

void store(mbstate_t *state, packed_state p) {
    state->__count = static_cast<int>(static_cast<uint32_t>(p.bits));
    state->__value.__wch = static_cast<unsigned>(p.bits >> 32);
}

void unpack(packed_state p, engine_state &e) {
    generic_iconv_state &st = e.st;
    // An encoding without private state (EUC-KR, CP949) gets none, as at the engine's open.
    st.from_enc_udata = st.from_enc->init_udata ? &e.from_block : nullptr;
    st.to_enc_udata = st.to_enc->init_udata ? &e.to_block : nullptr;
    if (st.from_enc->init_udata)
        st.from_enc->init_udata(&st.from_enc_udata);
    if (st.to_enc->init_udata)
        st.to_enc->init_udata(&st.to_enc_udata);
    if (iso2022kr_udata *u = iso2022kr_side(st.from_enc, e.from_block))
        unpack_word(field(p.bits, 0, 6), u);
    if (iso2022kr_udata *u = iso2022kr_side(st.to_enc, e.to_block))
        unpack_word(field(p.bits, TARGET_WORD_SHIFT, 6), u);
    st.restore_len = static_cast<size_t>(field(p.bits, HELD_COUNT_SHIFT, 3));
    for (size_t i = 0; i < st.restore_len; ++i)
        st.restore_buf[i] =
            static_cast<uint32_t>(field(p.bits, HELD_SHIFT + HELD_BITS * i, HELD_BITS));
    unpack_record(field(p.bits, RECORD_SHIFT, 3), st);
}

bool pack(const engine_state &e, packed_state &p) {
    const generic_iconv_state &st = e.st;
    uint64_t bits = 0;
    uint64_t six = 0;
    if (const iso2022kr_udata *u = iso2022kr_side(st.from_enc, e.from_block)) {
        if (!pack_word(u, six))
            return false;
        bits |= six;
    }
    if (const iso2022kr_udata *u = iso2022kr_side(st.to_enc, e.to_block)) {
        if (!pack_word(u, six))
            return false;
        bits |= six << TARGET_WORD_SHIFT;
    }
    if (st.restore_len > MAX_HELD)
        return false;
    bits |= uint64_t{st.restore_len} << HELD_COUNT_SHIFT;
    for (size_t i = 0; i < st.restore_len; ++i) {
        if (st.restore_buf[i] >= 0x80)
            return false;
        bits |= uint64_t{st.restore_buf[i]} << (HELD_SHIFT + HELD_BITS * i);
    }
    uint64_t record = 0;
    if (!pack_record(st, record))
        return false;
    bits |= record << RECORD_SHIFT;
    const size_t pending = p.pending();
    p.bits = bits;
    p.set_pending(pending);
    return true;
}

} // namespace icv_gconv
