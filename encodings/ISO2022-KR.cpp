// The ISO-2022-KR encoding: the private state with its state word, the writer with the shift
// reset, the reader, and the descriptor. The state word (drawn in ISO2022-KR.h) is shared by
// both directions; each side of a conversion has its own udata block.
#include "encodings/ISO2022-KR.h"

#include "encodings/encoding_common.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using iso2022kr::DESIGNATOR;
using iso2022kr::ESC;
using iso2022kr::SI;
using iso2022kr::SO;
constexpr size_t DESIGNATOR_LEN = sizeof DESIGNATOR;

iso2022kr_udata *udata_of(void *udata) {
    return static_cast<iso2022kr_udata *>(udata);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The private state
// ---------------------------------------------------------------------------------------

// Allocates the 8-byte block if *udata is null, then sets _gstate, _last_gstate, _shift and
// _designated of the live word to 0 (reader in G0, output shifted in, no designator
// written). Bits 20-31 and the saved copy are left as they are. Returns 1; -1 with
// errno = ENOMEM and *udata still null when the allocation fails.
int init_iso2022kr_udata(void **udata) {
    if (*udata == nullptr) {
        *udata = malloc(sizeof(iso2022kr_udata));
        if (*udata == nullptr) {
            errno = ENOMEM;
            return -1;
        }
    }
    iso2022kr_states &state = udata_of(*udata)->curr_states;
    state._gstate = G0;
    state._last_gstate = G0;
    state._shift = 0;
    state._designated = 0;
    return 1;
}

// Copies the whole live word into the saved copy.
void save_iso2022kr_udata(void *udata) {
    iso2022kr_udata *ust = udata_of(udata);
    ust->saved_states = ust->curr_states;
}

// Copies the whole saved copy back into the live word.
void restore_iso2022kr_udata(void *udata) {
    iso2022kr_udata *ust = udata_of(udata);
    ust->curr_states = ust->saved_states;
}

// ---------------------------------------------------------------------------------------
// Writing: incs to ISO-2022-KR bytes
// ---------------------------------------------------------------------------------------

// Writes one inc with the shift functions it needs, using the udata in st->to_enc_udata.
// A single-byte inc (bits 8-15 zero) is SI if the output is shifted out, then the byte; it
// leaves _shift = 0. A double-byte inc is the designator if none has been written yet, SO
// if the output is shifted in, then its two bytes; it leaves _shift = 1 and _designated = 1.
// Returns the bytes written (1, 2, 3 or 7). Without room for all of them: E2BIG, returns 0,
// writes nothing and leaves the state word as it was.
int output_iso2022kr_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t outbytesleft) {
    iso2022kr_states &state = udata_of(st->to_enc_udata)->curr_states;
    // A single byte while shifted in, as most of a hex escape or a replacement is, needs no
    // shift function and changes no state.
    if (iso2022kr_one_byte(inc) && state._shift == 0 && outbytesleft != 0) {
        *outbuf = static_cast<unsigned char>(inc);
        return 1;
    }
    iso2022kr_writer w{state._shift, state._designated};
    // With room for the longest sequence the bytes go straight to the output; otherwise
    // through seq, so that nothing is written unless all of them fit.
    unsigned char seq[DESIGNATOR_LEN + 3];
    unsigned char *const to = outbytesleft >= sizeof seq ? outbuf : seq;
    const size_t len = iso2022kr_put_inc(w, inc, to);
    if (len > outbytesleft) {
        st->_errno = E2BIG;
        return 0;
    }
    if (to == seq)
        memcpy(outbuf, seq, len);
    state._shift = w.shift;
    state._designated = w.designated;
    return static_cast<int>(len);
}

iso2022kr_writer iso2022kr_writer_of(const void *udata) {
    const iso2022kr_states &state = static_cast<const iso2022kr_udata *>(udata)->curr_states;
    return {state._shift, state._designated};
}

void iso2022kr_commit_writer(void *udata, iso2022kr_writer now) {
    iso2022kr_udata *ust = udata_of(udata);
    ust->curr_states._shift = now.shift;
    ust->curr_states._designated = now.designated;
}

// Returns the output to the initial shift state: writes SI and returns 1 when the output is
// shifted out, leaving _shift = 0 (_designated stays; re-initialisation clears it). Returns
// 0 writing nothing when the output is shifted in or an error is pending. Shifted out
// without room: E2BIG, returns 0, _shift stays 1.
int reset_iso2022kr_shift_state(generic_iconv_state *st, unsigned char *outbuf,
                                size_t outbytesleft) {
    iso2022kr_udata *ust = udata_of(st->to_enc_udata);
    assert(ust);
    if (st->_errno != 0 || ust->curr_states._shift == 0)
        return 0;
    if (outbytesleft == 0) {
        st->_errno = E2BIG;
        return 0;
    }
    outbuf[0] = SI;
    ust->curr_states._shift = 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Reading: ISO-2022-KR bytes to incs
// ---------------------------------------------------------------------------------------

namespace {

// Settles the reader in G0 or G2: the state that an illegal or incomplete sequence later
// falls back to.
void _save_recover_states(iso2022kr_udata *ust, iso2022kr_gstate gstate) {
    ust->curr_states._gstate = gstate;
    assert(ust->curr_states._gstate == G0 || ust->curr_states._gstate == G2);
    ust->curr_states._last_gstate = ust->curr_states._gstate;
}

bool is_shift_byte(unsigned char byte) {
    return byte == SO || byte == SI;
}

// What the rest_len bytes after an ESC are: the rest of the designator, its start cut off
// by the end of the input, or anything else.
enum class escape { designator, cut, illegal };

escape escape_after(const unsigned char *rest, size_t rest_len) {
    if (rest_len >= DESIGNATOR_LEN - 1)
        return memcmp(rest, DESIGNATOR + 1, DESIGNATOR_LEN - 1) == 0 ? escape::designator
                                                                     : escape::illegal;
    return memcmp(rest, DESIGNATOR + 1, rest_len) == 0 ? escape::cut : escape::illegal;
}

bool pair_has_character(unsigned char first, unsigned char second) {
    uint32_t ucs4 = 0;
    size_t ucs4_len = 0;
    return iso2022kr_inc_to_ucs4(&ucs4, &ucs4_len, uint32_t{first} << 8 | second) > 0;
}

// Refills st->raw_bytes with what a hex escape of this read must reproduce, so that the
// escape carries the designator and shift context along with the character: the designator
// if this read met one or the record it replaces begins with one; the shift function now in
// effect if this read met one or the record holds one (a read that gave no character leaves
// its record for the next); then seq, the character's or illegal sequence's own bytes.
// Kept only while a hex replacement flag asks for it.
void record_raw_bytes(generic_iconv_state *st, const iso2022kr_udata *ust, bool designator_seen,
                      bool shift_seen, const unsigned char *seq, size_t seq_len) {
    if ((st->flags & (ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX)) == 0)
        return;
    const size_t old_len = st->raw_len < sizeof st->raw_bytes ? st->raw_len : sizeof st->raw_bytes;
    const bool keep_designator =
        designator_seen ||
        (old_len >= DESIGNATOR_LEN && memcmp(st->raw_bytes, DESIGNATOR, DESIGNATOR_LEN) == 0);
    bool keep_shift = shift_seen;
    for (size_t i = 0; i < old_len && !keep_shift; ++i)
        keep_shift = is_shift_byte(st->raw_bytes[i]);

    size_t len = 0;
    if (keep_designator) {
        memcpy(st->raw_bytes, DESIGNATOR, DESIGNATOR_LEN);
        len = DESIGNATOR_LEN;
    }
    if (keep_shift)
        st->raw_bytes[len++] = ust->curr_states._shift != 0 ? SO : SI;
    // At most 7 bytes arise (designator, shift byte, two bytes); the cap keeps a reader
    // fault from turning into a write past the record.
    const size_t room = sizeof st->raw_bytes - len;
    const size_t copied = seq_len < room ? seq_len : room;
    memcpy(st->raw_bytes + len, seq, copied);
    st->raw_len = len + copied;
}

// One read past the common case: where it stands in the input, and what it has met on the way.
// Its steps return the read's result once it ends at the byte they take, else GO_ON.
constexpr int GO_ON = -1;

struct sequence_read {
    generic_iconv_state *st;
    iso2022kr_udata *ust;
    const unsigned char *inbuf;
    size_t inbytesleft;
    uint32_t *inc;
    bool designator_seen = false;
    bool shift_seen = false;
    size_t pos = 0;
    size_t functions_end = 0; // where the designators and shift functions read so far end

    iso2022kr_states &state() const { return ust->curr_states; }

    // The bytes from char_start to pos are the character or the illegal sequence.
    int complete(size_t char_start) {
        *inc = mb_to_inc(inbuf + char_start, pos - char_start);
        record_raw_bytes(st, ust, designator_seen, shift_seen, inbuf + char_start,
                         pos - char_start);
        return static_cast<int>(pos);
    }

    // Designators and shift functions in front of a bad sequence are a read of their own.
    int functions_only() {
        state()._gstate = state()._last_gstate;
        *inc = NO_CHAR_INC;
        record_raw_bytes(st, ust, designator_seen, shift_seen, inbuf + functions_end, 0);
        return static_cast<int>(functions_end);
    }

    int illegal(size_t char_start) {
        if (functions_end != 0)
            return functions_only();
        st->_errno = EILSEQ;
        state()._gstate = state()._last_gstate;
        record_raw_bytes(st, ust, designator_seen, shift_seen, inbuf + char_start,
                         pos - char_start);
        return static_cast<int>(pos);
    }

    int incomplete() {
        if (functions_end != 0)
            return functions_only();
        st->_errno = EINVAL;
        state()._gstate = state()._last_gstate;
        return 0;
    }

    void shift_function(iso2022kr_gstate gstate, unsigned shift) {
        _save_recover_states(ust, gstate);
        state()._shift = shift;
        shift_seen = true;
        functions_end = pos;
    }

    // The byte at pos - 1, read in G0.
    int in_g0(unsigned char byte) {
        if (byte == ESC) {
            state()._gstate = ESC_SEEN;
        } else if (byte == SO) {
            shift_function(G2, 1);
        } else if (byte == SI) {
            shift_function(G0, 0);
        } else if (byte >= 0x80) {
            return illegal(pos - 1);
        } else {
            _save_recover_states(ust, G0);
            return complete(pos - 1);
        }
        return GO_ON;
    }

    // The byte at pos - 1, the one after ESC; the designator's other three bytes start there.
    int after_esc() {
        const escape e = escape_after(inbuf + pos - 1, inbytesleft - (pos - 1));
        if (e == escape::cut)
            return incomplete();
        // Else ESC and this byte; what follows is read afresh.
        if (e == escape::illegal)
            return illegal(pos - 2);
        pos += DESIGNATOR_LEN - 2;
        // A designator only names the set that SO invokes: the shift state stays, so one read
        // while shifted out leaves the reader shifted out.
        _save_recover_states(ust, state()._shift != 0 ? G2 : G0);
        designator_seen = true;
        functions_end = pos;
        return GO_ON;
    }

    // The byte at pos - 1, read in G2.
    int in_g2(unsigned char byte) {
        if (byte == SI) {
            shift_function(G0, 0);
        } else if (byte == SO) {
            shift_function(G2, 1);
        } else if (byte == ESC) {
            state()._gstate = ESC_SEEN;
        } else if (byte >= 0x21 && byte <= 0x7E) {
            state()._gstate = G2_FIRST_BYTE;
        } else {
            return illegal(pos - 1);
        }
        return GO_ON;
    }

    // The byte at pos - 1, the one after the first byte of a pair.
    int after_first_byte(unsigned char byte) {
        if (byte >= 0x21 && byte <= 0x7E) {
            // A pair without a character is an error at the pair itself: the designators and
            // shift functions in front of it are a read of their own, so that the error stands
            // at the pair wherever the caller cut the input.
            if (functions_end != 0 && !pair_has_character(inbuf[pos - 2], byte))
                return functions_only();
            _save_recover_states(ust, G2);
            return complete(pos - 2);
        }
        // A byte that cannot be a second byte is no part of the error: the first byte alone
        // is the illegal sequence, and the byte is read again as what it is (SI shifts in,
        // ESC starts a designator), so a broken pair loses nothing after it.
        --pos;
        return illegal(pos - 1);
    }

    // The next byte, read in the state the bytes before it left; the read's result once it
    // ends there.
    int step() {
        const unsigned char byte = inbuf[pos++];
        switch (state()._gstate) {
        case G0:
            return in_g0(byte);
        case ESC_SEEN:
            return after_esc();
        case G2:
            return in_g2(byte);
        case G2_FIRST_BYTE:
            return after_first_byte(byte);
        }
        return GO_ON;
    }

    // The end of the input, met with no character.
    int end_of_input() {
        if (state()._gstate == ESC_SEEN || state()._gstate == G2_FIRST_BYTE)
            return incomplete();
        *inc = NO_CHAR_INC;
        record_raw_bytes(st, ust, designator_seen, shift_seen, inbuf + pos, 0);
        return static_cast<int>(pos);
    }
};

} // namespace

// Reads any number of designators and shift functions followed by one character, using the
// udata in st->from_enc_udata. Shift functions and designators met on the way update the
// state word.
//   character: *inc = its byte (G0) or first byte * 256 + second byte (G2), returns all the
//     bytes consumed in this call, designators and shift functions included;
//   designators and shift functions only, up to the end of the input or up to an illegal or
//     incomplete sequence: *inc = NO_CHAR_INC, returns them, and the next read meets the
//     sequence. So an error is reported at the sequence itself, wherever the caller's
//     buffers were cut, and with the shift functions before it applied: a caller that
//     steps over the bad bytes goes on reading in the right shift state;
//   illegal sequence right at the start: EILSEQ, *inc untouched, returns its length; the
//     reader falls back to its last settled state. The sequences are a byte 80-FF in G0; in
//     G2 a byte other than 21-7E, ESC, SO and SI; a first byte followed by a byte outside
//     21-7E (the first byte alone: the next read starts at the byte that broke the pair);
//     ESC not followed by "$)C" (ESC and one byte);
//   a pair without a character after designators or shift functions: those alone, as
//     above, and the next read meets the pair;
//   input ends after ESC, a partial designator or the first byte of a double-byte
//     character right at the start: EINVAL, returns 0, *inc and the raw-bytes record
//     untouched; the reader falls back to its last settled state.
// Except after EINVAL, the raw-bytes record is refilled while a hex replacement flag is set;
// a read of shift functions alone leaves them in the record for the sequence after them.
// read_sequence is the whole reader; read_iso2022kr_char below takes the common case before
// calling it, so that the common case pays for none of its frame.
namespace {

[[gnu::noinline]] int read_sequence(generic_iconv_state *st, const unsigned char *inbuf,
                                    size_t inbytesleft, uint32_t *inc) {
    sequence_read r{st, udata_of(st->from_enc_udata), inbuf, inbytesleft, inc};
    while (r.pos < inbytesleft) {
        if (const int done = r.step(); done != GO_ON)
            return done;
    }
    return r.end_of_input();
}

} // namespace

int read_iso2022kr_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    iso2022kr_udata *ust = udata_of(st->from_enc_udata);
    const iso2022kr_states state = ust->curr_states;
    // A character of the set in effect with nothing in front of it, straight away.
    const auto in_94 = [](unsigned char byte) { return byte >= 0x21 && byte <= 0x7E; };
    if (state._gstate == G0 && inbuf[0] < 0x80 && inbuf[0] != ESC && !is_shift_byte(inbuf[0])) {
        _save_recover_states(ust, G0);
        *inc = inbuf[0];
        record_raw_bytes(st, ust, false, false, inbuf, 1);
        return 1;
    }
    if (state._gstate == G2 && inbytesleft >= 2 && in_94(inbuf[0]) && in_94(inbuf[1])) {
        _save_recover_states(ust, G2);
        *inc = mb_to_inc(inbuf, 2);
        record_raw_bytes(st, ust, false, false, inbuf, 2);
        return 2;
    }
    return read_sequence(st, inbuf, inbytesleft, inc);
}

// ---------------------------------------------------------------------------------------
// The descriptor
// ---------------------------------------------------------------------------------------

// The mapping between incs and UCS-4 lives in ISO2022-KR_mapping.cpp. No wide-character
// forms: ISO-2022-KR is only ever bytes.
extern "C" GI_EXPORT const encoding_desc iso2022kr_desc = {
    .non_id_char = GENERIC_UCS4_NON_ID_CHARS,
    .non_id_char_len = sizeof GENERIC_UCS4_NON_ID_CHARS,
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .non_id_prefix_len = sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .illegal_prefix_len = sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .hex_to_int = ascii_hex_to_int,
    .init_udata = init_iso2022kr_udata,
    .save_udata = save_iso2022kr_udata,
    .restore_udata = restore_iso2022kr_udata,
    .read_char = read_iso2022kr_char,
    .read_wchar = nullptr,
    .output_char = output_iso2022kr_char,
    .output_wchar = nullptr,
    .reset_shift_state = reset_iso2022kr_shift_state,
    .inc_to_ucs4 = iso2022kr_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_iso2022kr_inc,
};
