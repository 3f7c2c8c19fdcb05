// The ISO-2022-KR encoding (RFC 1557): KS X 1001 in 7-bit form behind ESC $ ) C and
// SO/SI shift functions, with ASCII in the initial shift state.
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <cstring>

extern "C" GI_EXPORT const encoding_desc iso2022kr_desc;

namespace iso2022kr {
inline constexpr unsigned char ESC = 0x1B;
inline constexpr unsigned char SO = 0x0E; // shift out: double-byte KS X 1001 characters follow
inline constexpr unsigned char SI = 0x0F; // shift in: single-byte ASCII characters follow
// ESC $ ) C announces KS X 1001 as the set that SO invokes.
inline constexpr unsigned char DESIGNATOR[4] = {ESC, '$', ')', 'C'};
} // namespace iso2022kr

// The state word, least significant bit first:
//
//   19        12 11     8 7        4 3        0
//  +------------+--------+----------+----------+
//  | _designated| _shift |_last_gst.| _gstate  |   bits 20-31: left as they are
//  +------------+--------+----------+----------+
//
//  _gstate      reader state: G0, ESC_SEEN, G2, G2_FIRST_BYTE
//  _last_gstate the last settled reader state (G0 or G2), returned to after an error
//  _shift       1 while SO is in effect (writer: on the output; reader: in the input)
//  _designated  1 once the writer has written ESC $ ) C
struct iso2022kr_states {
    unsigned _gstate : 4;
    unsigned _last_gstate : 4;
    unsigned _shift : 4;
    unsigned _designated : 8;
    unsigned _unused : 12;
};
static_assert(sizeof(iso2022kr_states) == 4);

enum iso2022kr_gstate : unsigned { G0 = 0, ESC_SEEN = 1, G2 = 2, G2_FIRST_BYTE = 3 };

// The private state of one side of a conversion: the live state word and the copy that
// save_iso2022kr_udata takes.
struct iso2022kr_udata {
    iso2022kr_states curr_states;
    iso2022kr_states saved_states;
};

// The writer's part of the state word: the output's shift state, and whether the designator
// has been written.
struct iso2022kr_writer {
    unsigned shift;
    unsigned designated;
};

// The step that switches the output's shift state for the next character: in front of a
// double-byte character the designator if none has been written yet and SO unless the
// output is shifted out; in front of a single-byte one SI unless it is shifted in. Writes
// them to seq (room for 5 bytes), moves w to the state after the character and returns how
// many it wrote. Inline: the fast path takes it for every character it writes alone.
inline size_t iso2022kr_shift_step(iso2022kr_writer &w, bool double_byte, unsigned char *seq) {
    size_t len = 0;
    if (double_byte) {
        if (w.designated == 0) {
            for (unsigned char b : iso2022kr::DESIGNATOR)
                seq[len++] = b;
            w.designated = 1;
        }
        if (w.shift != 1)
            seq[len++] = iso2022kr::SO;
        w.shift = 1;
    } else {
        // SI stored whether or not it is needed (the byte after it goes over it where it is
        // not): no branch on the shift state, which often alternates with the text.
        seq[0] = iso2022kr::SI;
        len = w.shift != 0;
        w.shift = 0;
    }
    return len;
}

// Whether iso2022kr_put_inc writes inc as one byte, its low one, behind SI: an inc without a
// high byte.
inline bool iso2022kr_one_byte(uint32_t inc) {
    return static_cast<unsigned char>(inc >> 8) == 0;
}

// One inc behind the shift step it needs: a KS X 1001 code (a high byte) as its two bytes,
// anything else as one byte. Writes at most 7 bytes to out, moves w on and returns how many
// it wrote.
inline size_t iso2022kr_put_inc(iso2022kr_writer &w, uint32_t inc, unsigned char *out) {
    const bool one_byte = iso2022kr_one_byte(inc);
    size_t len = iso2022kr_shift_step(w, !one_byte, out);
    if (!one_byte)
        out[len++] = static_cast<unsigned char>(inc >> 8);
    out[len++] = static_cast<unsigned char>(inc);
    return len;
}

// k ASCII bytes (k may be 0, at most 16), for a writer that has written the designator: SI
// unless k is 0 or the output is shifted in, then the bytes, which copy(to) writes at to
// (and may write anything to the bytes after them up to to + 16). No branch on k or the
// shift state: where SI is not needed, the byte where it would go is stored again as it is.
// Leaves the output shifted in where k is not 0 and returns how many bytes it wrote.
template <typename Copy>
inline size_t iso2022kr_put_ascii(iso2022kr_writer &w, size_t k, unsigned char *out, Copy copy) {
    const size_t shift_in = (k != 0) & w.shift;
    const unsigned char first[2] = {out[0], iso2022kr::SI};
    out[0] = first[shift_in];
    copy(out + shift_in);
    w.shift = k != 0 ? 0 : w.shift;
    return shift_in + k;
}

// The Korean-word loop's step, the output shifted out behind the designator: k ASCII bytes
// (k may be 0, at most 16; 16 readable at from) and then a KS X 1001 code given as its two
// bytes in output order, the first in the low byte: SI, the bytes and SO where k is not 0,
// then the code. No branch on k: with k = 0, SI, the copy and SO land where the code then
// goes. Stores up to out + 18 and returns how many bytes it wrote; the output stays
// shifted out.
inline size_t iso2022kr_put_ascii_then_pair(unsigned char *out, const unsigned char *from, size_t k,
                                            uint32_t pair) {
    const size_t ascii = k != 0;
    out[0] = iso2022kr::SI;
    std::memcpy(out + ascii, from, 16);
    out[ascii + k] = iso2022kr::SO;
    out[2 * ascii + k] = static_cast<unsigned char>(pair);
    out[2 * ascii + k + 1] = static_cast<unsigned char>(pair >> 8);
    return 2 + k + 2 * ascii;
}

// k ASCII bytes (k may be 0) and a KS X 1001 code after them, for a writer that has written
// the designator: SI unless k is 0 or the output is shifted in, the ASCII bytes, SO unless k
// is 0 and the output is shifted out, and the code's two bytes. copy(to) writes the k ASCII
// bytes at to, and may write anything to the bytes after them up to to + 16: the step's own
// bytes after them go over those. No branch on k or the shift state, which alternate with
// the text: the shift functions are stored where the bytes after them go over them when
// they are not needed. Writes k + 4 bytes at most, and up to out + 17 whatever copy writes;
// leaves the output shifted out and returns how many bytes it wrote.
template <typename Copy>
inline size_t iso2022kr_put_ascii_then_code(iso2022kr_writer &w, size_t k, uint32_t inc,
                                            unsigned char *out, Copy copy) {
    const size_t ascii = k != 0;
    const size_t shift_in = ascii & w.shift;
    const size_t shift_out = ascii | (w.shift ^ 1u);
    out[0] = iso2022kr::SI;
    copy(out + shift_in);
    out[shift_in + k] = iso2022kr::SO;
    const unsigned char code[2] = {static_cast<unsigned char>(inc >> 8),
                                   static_cast<unsigned char>(inc)};
    std::memcpy(out + shift_in + k + shift_out, code, sizeof code);
    w.shift = 1;
    return shift_in + k + shift_out + 2;
}

// The writer's part of the live state word in udata.
iso2022kr_writer iso2022kr_writer_of(const void *udata);
// Commits characters written without the writer: the writer's part of the live word
// becomes now. The saved copy stays as it is: the engine saves afresh in front of every
// batch it writes, before it restores from it.
void iso2022kr_commit_writer(void *udata, iso2022kr_writer now);

int init_iso2022kr_udata(void **udata);
void save_iso2022kr_udata(void *udata);
void restore_iso2022kr_udata(void *udata);
int read_iso2022kr_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc);
int output_iso2022kr_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t outbytesleft);
int reset_iso2022kr_shift_state(generic_iconv_state *st, unsigned char *outbuf,
                                size_t outbytesleft);

// The reader's steps for a fast path that reads characters without the reader.

// The reader's state between characters as such a fast path carries it: whether the input is
// shifted out (the reader in G2) or shifted in (in G0).
struct iso2022kr_reader {
    bool shifted_out;
};

// Whether the reader in udata's live word stands between characters as every read leaves it:
// in G0 shifted in or in G2 shifted out, with that state to fall back to. If so, sets *now to
// its state. Inline, as the commit below: the fast path asks at every call and hand-over.
inline bool iso2022kr_settled_reader(const void *udata, iso2022kr_reader *now) {
    const iso2022kr_states &s = static_cast<const iso2022kr_udata *>(udata)->curr_states;
    if ((s._gstate != G0 && s._gstate != G2) || s._last_gstate != s._gstate ||
        s._shift != (s._gstate == G2 ? 1u : 0u))
        return false;
    now->shifted_out = s._gstate == G2;
    return true;
}

// Commits characters read without the reader: the reader's part of the live word becomes the
// settled state now, as the reader leaves it after the last of them. The saved copy stays as
// it is, as for iso2022kr_commit_writer.
inline void iso2022kr_commit_reader(void *udata, iso2022kr_reader now) {
    iso2022kr_states &s = static_cast<iso2022kr_udata *>(udata)->curr_states;
    s._gstate = now.shifted_out ? G2 : G0;
    s._last_gstate = s._gstate;
    s._shift = now.shifted_out ? 1 : 0;
}

// Whether byte is the shift function that switches the input out of r's shift state: SI while
// shifted out, SO while shifted in.
inline bool iso2022kr_switches(iso2022kr_reader r, unsigned char byte) {
    return byte == (r.shifted_out ? iso2022kr::SI : iso2022kr::SO);
}

// Takes the shift functions and designators at the start of [p, end), as the reader takes
// them in front of a character: moves r to the shift state they leave and returns the first
// byte after them (end if the input ends first). Inline: the fast path takes it at every read
// between its runs.
[[gnu::always_inline]] inline const unsigned char *
iso2022kr_take_functions(iso2022kr_reader &r, const unsigned char *p, const unsigned char *end) {
    while (p != end) {
        if (*p == iso2022kr::SO || *p == iso2022kr::SI) {
            r.shifted_out = *p == iso2022kr::SO;
            ++p;
        } else if (*p == iso2022kr::ESC && end - p >= 4 &&
                   std::memcmp(p, iso2022kr::DESIGNATOR, 4) == 0) {
            p += 4;
        } else {
            break;
        }
    }
    return p;
}

// The KS X 1001 mapping (ISO2022-KR_mapping.cpp). An ISO-2022-KR inc is an ASCII byte or
// a KS X 1001 code in 7-bit form (row and cell bytes 0x21-0x7E).
int ucs4_to_iso2022kr_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
int iso2022kr_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
