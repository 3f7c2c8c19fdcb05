// The fast path from ISO-2022-KR to UTF-8.
//
// Most ISO-2022-KR text is ASCII while shifted in and KS X 1001 pairs while shifted out, and
// for those the engine's steps (read, to UCS-4, from UCS-4, write, each through a descriptor,
// with the source state saved around every character) collapses into loops that know both
// encodings: ASCII copied 16 bytes at a time, pairs looked up in a direct table of their
// UTF-8 bytes (8 at a time in long runs), Korean words and the short ASCII between them in
// blocks of 64 bytes, and the shift functions and the designator in front of a character
// taken with it, as the reader takes them. Everything else (bad bytes, escapes other than
// the designator, codes without a table value, a possible hex escape under the restore
// flags, a character that does not fit) is handed to the generic engine with just the input
// it needs for that one read, so that the flags decide on it exactly as they do there; so
// is a one-shot string conversion, whole. Between characters the fast path and the engine
// keep everything in the conversion state, the reader's state word included, so a conversion
// can go from one to the other at any character. (The word's saved copy is the engine's own,
// which it takes afresh in front of each character before it ever puts it back.)
#include "modules/iso2022kr_to_utf8_fast.h"

#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "modules/fast_path_cursor.h"
#include "modules/iso2022kr_to_utf8_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && ICV_VECTOR_CODE
#include <emmintrin.h>
#endif

namespace iso2022kr_to_utf8_fast {
namespace {

using iso2022kr::DESIGNATOR;
using iso2022kr::ESC;
using iso2022kr::SI;
using iso2022kr::SO;

iso2022kr_udata *reader_of(const generic_iconv_state *st) {
    return static_cast<iso2022kr_udata *>(st->from_enc_udata);
}

// Whether the engine takes the conversion's characters in windows of the input that the
// reader itself finds (engine_window): bound to this module's pair, read and written as
// bytes, without a direct converter or composition, and with the reader settled between
// characters (in G2 exactly while shifted out), as every read leaves it. A one-shot string
// conversion goes to the engine whole: its length may only bound the string, and nothing
// after the NUL that ends it may be read.
bool takes_windows(const generic_iconv_state *st) {
    if (st->from_enc != &iso2022kr_desc || st->to_enc != &utf8_desc || st->from_wchar ||
        st->to_wchar || st->direct_conv != nullptr || st->comp_table != nullptr ||
        st->comp_buf_len != 0 || st->via_iconvstr || st->from_enc_udata == nullptr)
        return false;
    iso2022kr_reader now{};
    return iso2022kr_settled_reader(st->from_enc_udata, &now);
}

// Whether the fast path's loops take the characters: as for windows, and with nothing held
// back (the characters of a hex escape that the engine matches on).
bool takes_fast_path(const generic_iconv_state *st) {
    return takes_windows(st) && st->restore_len == 0;
}

// The bytes that stop an ASCII run whatever the flags: ESC, SO, SI and the 8-bit bytes.
constexpr auto ALWAYS_STOPS = [] {
    std::array<bool, 256> t{};
    for (unsigned b = 0x80; b < 256; ++b)
        t[b] = true;
    t[ESC] = t[SO] = t[SI] = true;
    return t;
}();

// The ASCII bytes the fast path takes while shifted in: not ESC, SO or SI, nor a byte that may
// start a hex escape the flags restore.
struct ascii_stops {
    int first_i; // the first character of an escape of either prefix, or -1
    int first_n;
    bool more; // either of the two

    bool stops(unsigned char b) const {
        return ALWAYS_STOPS[b] || (more && (b == first_i || b == first_n));
    }
};

ascii_stops stops_of(const generic_iconv_state *st) {
    const encoding_desc &from = iso2022kr_desc;
    ascii_stops s{(st->flags & ILLEGAL_RESTORE_HEX) ? static_cast<int>(from.illegal_prefix[0]) : -1,
                  (st->flags & NON_ID_RESTORE_HEX) ? static_cast<int>(from.non_id_prefix[0]) : -1,
                  false};
    s.more = s.first_i >= 0 || s.first_n >= 0;
    return s;
}

// Bit i set when byte i of the 16 at p stops an ASCII run.
#if defined(__SSE2__) && ICV_VECTOR_CODE
unsigned ascii_block_stops(const unsigned char *p, const ascii_stops &s) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const auto equal = [&](int b) {
        return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
    };
    // SO and SI are 0E and 0F: one test for both.
    __m128i stop = _mm_or_si128(
        equal(ESC), _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(SI)));
    if (s.more) {
        if (s.first_i >= 0)
            stop = _mm_or_si128(stop, equal(s.first_i));
        if (s.first_n >= 0)
            stop = _mm_or_si128(stop, equal(s.first_n));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stop, v)));
}
#else
unsigned ascii_block_stops(const unsigned char *p, const ascii_stops &s) {
    unsigned stop = 0;
    for (unsigned i = 0; i < 16; ++i)
        stop |= unsigned{s.stops(p[i])} << i;
    return stop;
}
#endif

// Copies ASCII bytes from in to out (n bytes of each at most) while the fast path takes them;
// returns the bytes copied. The bytes in front of a stop are copied one by one: a block
// store would write past the output.
size_t copy_ascii(const unsigned char *in, unsigned char *out, size_t n, const ascii_stops &s) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const unsigned stop = ascii_block_stops(in + i, s);
        if (stop != 0) {
            const size_t end = i + static_cast<size_t>(std::countr_zero(stop));
            for (; i < end; ++i)
                out[i] = in[i];
            return i;
        }
        std::memcpy(out + i, in + i, 16);
    }
    for (; i < n && !s.stops(in[i]); ++i)
        out[i] = in[i];
    return i;
}

// The entry of the pair at p, whose bytes the caller has checked to lie in 0x21-0x7E.
uint32_t entry_of_checked(const unsigned char *p) {
    // Signed, so that the offset of the first code joins the load's address.
    constexpr auto CELLS = static_cast<ptrdiff_t>(KSX1001_CELLS);
    return ksx1001_utf8_tbl[ptrdiff_t{p[0]} * CELLS + p[1] - (0x21 * CELLS + 0x21)];
}

// The entry of the pair at p, or 0 when a byte lies outside 0x21-0x7E.
uint32_t entry_of(const unsigned char *p) {
    const unsigned row = p[0] - 0x21u;
    const unsigned cell = p[1] - 0x21u;
    return row < KSX1001_CELLS && cell < KSX1001_CELLS
               ? ksx1001_utf8_tbl[row * KSX1001_CELLS + cell]
               : 0;
}

size_t length_of(uint32_t entry) {
    return entry >> 24;
}

// Writes exactly the entry's bytes: the first two, then the last at its place.
void put_exact(unsigned char *out, uint32_t entry) {
    out[0] = static_cast<unsigned char>(entry);
    out[1] = static_cast<unsigned char>(entry >> 8);
    out[length_of(entry) - 1] = static_cast<unsigned char>(entry >> 16);
}

// Writes the entry's bytes and up to two after them, which the next character's bytes
// overwrite: one store in place of two. The low three bytes are a three-byte form as it is
// written.
void put_wide(unsigned char *out, uint32_t entry) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(out, &entry, 4);
    else
        put_exact(out, entry);
}

// Bit i set when byte i of the 16 at p lies in 0x21-0x7E, where pairs are.
#if defined(__SSE2__) && ICV_VECTOR_CODE
unsigned pair_bytes(const unsigned char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Signed compares: bytes from 0x80 on are negative and fail the first.
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)),
                                         _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    return static_cast<unsigned>(_mm_movemask_epi8(inside));
}
#else
unsigned pair_bytes(const unsigned char *p) {
    unsigned inside = 0;
    for (unsigned i = 0; i < 16; ++i)
        inside |= unsigned{p[i] - 0x21u < KSX1001_CELLS} << i;
    return inside;
}
#endif

// Bit i set when byte i of the 16 at p is b.
#if defined(__SSE2__) && ICV_VECTOR_CODE
unsigned bytes_equal(const unsigned char *p, unsigned char b) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)))));
}
#else
unsigned bytes_equal(const unsigned char *p, unsigned char b) {
    unsigned equal = 0;
    for (unsigned i = 0; i < 16; ++i)
        equal |= unsigned{p[i] == b} << i;
    return equal;
}
#endif

struct span {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
};

// Pairs with table values while they fit; stops in front of anything else. While 16 bytes
// of input and 24 of room are left, the bytes of a block that lie where pairs do are found
// at once: eight pairs are converted together, and a shorter run without a test per byte.
void convert_pairs(span &s) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    while (s.in_end - in >= 16 && s.out_end - out >= 24) {
        const unsigned inside = pair_bytes(in);
        if (inside != 0xFFFF) {
            // At most seven pairs, 21 bytes, fit the room.
            const unsigned pairs = static_cast<unsigned>(std::countr_one(inside)) / 2;
            for (unsigned k = 0; k < pairs; ++k) {
                const uint32_t e = entry_of_checked(in);
                if (e == 0)
                    break;
                put_exact(out, e);
                out += length_of(e);
                in += 2;
            }
            s.in = in;
            s.out = out;
            return;
        }
        uint32_t e[8];
        uint32_t missing = 0;
        for (int k = 0; k < 8; ++k) {
            e[k] = entry_of_checked(in + 2 * k);
            missing |= e[k] == 0;
        }
        if (missing != 0)
            break;
        // The last store is exact, so nothing after the output changes.
        for (int k = 0; k < 7; ++k) {
            put_wide(out, e[k]);
            out += length_of(e[k]);
        }
        put_exact(out, e[7]);
        out += length_of(e[7]);
        in += 16;
    }
    while (s.in_end - in >= 2) {
        const uint32_t e = entry_of(in);
        if (e == 0 || static_cast<size_t>(s.out_end - out) < length_of(e))
            break;
        put_exact(out, e);
        out += length_of(e);
        in += 2;
    }
    s.in = in;
    s.out = out;
}

using fast_path::cursor;

// The block loop writes straight to the output, a block of input at most 96 bytes and up to
// 14 after them, which the next block writes over; those left at the end are put back from a
// copy of the output bytes as the caller left them, taken for each block: the bytes it may
// write, of which the first 16 (which the blocks before may have written) come from the
// copy before.
constexpr unsigned BLOCK = 64;
constexpr ptrdiff_t BLOCK_REACH = 112;
// A block, and the copy of the ASCII bytes in front of a pair near its end.
constexpr ptrdiff_t BLOCK_INPUT = BLOCK + 16;

bool block_loop_fits(const span &s) {
    return s.in_end - s.in >= BLOCK_INPUT && s.out_end - s.out >= BLOCK_REACH;
}

// Bit i set when byte i of the block at p is b.
uint64_t block_bytes_equal(const unsigned char *p, unsigned char b) {
    uint64_t equal = 0;
    for (unsigned k = 0; k < BLOCK; k += 16)
        equal |= uint64_t{bytes_equal(p + k, b)} << k;
    return equal;
}

// The pairs of a block of 64 bytes that starts shifted out at a read, up to the first
// byte the block loop does not take.
struct block_pairs {
    // The first bytes of the pairs, each whole in the block.
    uint64_t leads;
    // Whether the block holds a byte the loop does not take.
    bool stop;
};

// Finds the pairs of the block at p from the shift functions: the input is shifted out in
// front of p and each SO or SI switches the state, so the bytes read shifted out are known
// at once, and the pairs among them from where each of their runs starts. In between, SI,
// ASCII bytes and SO. The loop stops at anything else: a byte of the wrong kind for its
// shift state, a shift function that does not switch the state, SO right before SI (a
// step copies the bytes between two pairs whole), half a pair in front of a shift function.
block_pairs find_pairs(const unsigned char *p, const ascii_stops &stops) {
    constexpr uint64_t EVEN = 0x5555555555555555;
    const uint64_t so = block_bytes_equal(p, SO);
    const uint64_t si = block_bytes_equal(p, SI);
    const uint64_t shifts = so | si;
    uint64_t not_pair = 0;
    uint64_t not_ascii = 0;
    for (unsigned k = 0; k < BLOCK; k += 16) {
        not_pair |= uint64_t{pair_bytes(p + k)} << k;
        not_ascii |= uint64_t{ascii_block_stops(p + k, stops)} << k;
    }
    not_pair = ~not_pair;
    // Bit i: shifted in after byte i, from the number of shift functions up to it.
    uint64_t in_after = shifts;
    for (unsigned d = 1; d < BLOCK; d *= 2)
        in_after ^= in_after << d;
    const uint64_t out_before = ~in_after << 1 | 1;
    const uint64_t pairs = ~in_after & ~shifts;
    const uint64_t ascii = in_after & ~shifts;
    // A run of pair bytes that starts at an even place has its pairs at the even places.
    const uint64_t starts = pairs & ~(pairs << 1);
    const uint64_t from_even = pairs & ~(pairs + (starts & EVEN));
    const uint64_t leads = (from_even & EVEN) | (pairs & ~from_even & ~EVEN);
    // A pair that the block's end cuts is the next block's.
    const uint64_t whole = leads & (pairs & ~not_pair) >> 1;
    const uint64_t stop = (pairs & not_pair) | (ascii & not_ascii) | (so & out_before) |
                          (si & ~out_before) | (so & si >> 1) |
                          (leads & ~whole & ~uint64_t{0} >> 1);
    // The bits in front of the first stop, all of them without one.
    return {whole & ((stop & (0 - stop)) - 1), stop != 0};
}

// Korean words and the short ASCII between them (spaces, punctuation, line ends) while the
// input is shifted out: a step writes the ASCII bytes in front of a pair and the pair,
// without a branch on how many ASCII bytes there are. Stops after a pair, in front of the
// first read it does not take or of a run of eight pairs and more (which convert_pairs
// takes faster), or where less than BLOCK_INPUT of input or BLOCK_REACH of room is left.
void word_blocks(span &s, const ascii_stops &stops) {
    if (!block_loop_fits(s))
        return;
    const unsigned char *const in_last = s.in_end - BLOCK_INPUT;
    unsigned char *const out_last = s.out_end - BLOCK_REACH;
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    unsigned char *saved_at = out;
    unsigned char saved[BLOCK_REACH];
    std::memcpy(saved, saved_at, BLOCK_REACH);
    // Eight pairs and more: a long run, which convert_pairs takes faster.
    while (pair_bytes(in) != 0xFFFF) {
        const block_pairs b = find_pairs(in, stops);
        size_t taken = 0;
        uint64_t leads = b.leads;
        for (; leads != 0; leads &= leads - 1) {
            const auto at = static_cast<size_t>(std::countr_zero(leads));
            const uint32_t e = entry_of_checked(in + at);
            if (e == 0)
                break;
            // Nothing, or SI, the ASCII bytes and SO: no branch on which, as words are of
            // any length.
            const size_t gap = at - taken;
            const size_t ascii = (gap - 2) & (0 - size_t{gap != 0});
            std::memcpy(out, in + taken + 1, 16);
            for (size_t k = 16; k < ascii; k += 16)
                std::memcpy(out + k, in + taken + 1 + k, 16);
            put_wide(out + ascii, e);
            out += ascii + length_of(e);
            taken = at + 2;
        }
        in += taken;
        if (taken == 0 || leads != 0 || b.stop || in > in_last || out > out_last)
            break;
        unsigned char carried[16];
        std::memcpy(carried, saved + (out - saved_at), 16);
        std::memcpy(saved, carried, 16);
        std::memcpy(saved + 16, out + 16, BLOCK_REACH - 16);
        saved_at = out;
    }
    std::memcpy(out, saved + (out - saved_at), 16);
    s.in = in;
    s.out = out;
}

// Where a run of the fast path stands: the input and output left, the reader's state at the
// input, and the ASCII bytes it leaves to the engine.
struct walk {
    span s;
    iso2022kr_reader reader;
    ascii_stops stops;
};

bool at_end(const span &s) {
    return s.in == s.in_end || s.out == s.out_end;
}

// The runs at w: while shifted out, Korean words in blocks and then a run of pairs; while
// shifted in, a run of ASCII bytes; unless the byte in front ends it at once (a word of one
// syllable, a single space between words). Whether input and room are left after them.
[[gnu::always_inline]] inline bool take_runs(walk &w) {
    span &s = w.s;
    if (w.reader.shifted_out) {
        word_blocks(s, w.stops);
        if (at_end(s))
            return false;
    }
    if (iso2022kr_switches(w.reader, *s.in))
        return true;
    if (w.reader.shifted_out) {
        convert_pairs(s);
    } else {
        const size_t n =
            copy_ascii(s.in, s.out, std::min<size_t>(s.in_end - s.in, s.out_end - s.out), w.stops);
        s.in += n;
        s.out += n;
    }
    return !at_end(s);
}

// The character at p (before the input's end), read in r's shift state, written to the
// output: the byte after p if it is taken, else nullptr.
[[gnu::always_inline]] inline const unsigned char *
take_character(span &s, iso2022kr_reader r, const unsigned char *p, const ascii_stops &stops) {
    if (!r.shifted_out) {
        if (stops.stops(*p))
            return nullptr;
        *s.out++ = *p;
        return p + 1;
    }
    const uint32_t e = s.in_end - p >= 2 ? entry_of(p) : 0;
    if (e == 0 || static_cast<size_t>(s.out_end - s.out) < length_of(e))
        return nullptr;
    put_exact(s.out, e);
    s.out += length_of(e);
    return p + 2;
}

// A read that the runs left: the shift functions and designators in front of a character,
// as the reader takes them, then the character. Whether the fast path took it.
[[gnu::always_inline]] inline bool take_read(walk &w) {
    iso2022kr_reader after = w.reader;
    const unsigned char *const p = iso2022kr_take_functions(after, w.s.in, w.s.in_end);
    if (p == w.s.in || p == w.s.in_end)
        return false;
    const unsigned char *const next = take_character(w.s, after, p, w.stops);
    if (next == nullptr)
        return false;
    w.reader = after;
    w.s.in = next;
    return true;
}

// SI and an ASCII byte after it, on the way out of a Korean word: whether they were taken.
[[gnu::always_inline]] inline bool take_si_and_byte(span &s, const ascii_stops &stops) {
    if (s.in_end - s.in < 2 || !iso2022kr_switches({true}, s.in[0]) || stops.stops(s.in[1]) ||
        s.out == s.out_end)
        return false;
    *s.out++ = s.in[1];
    s.in += 2;
    return true;
}

// SO and a pair after it, on the way into a Korean word: whether they were taken.
[[gnu::always_inline]] inline bool take_so_and_pair(span &s) {
    const uint32_t e =
        s.in_end - s.in >= 3 && iso2022kr_switches({false}, s.in[0]) ? entry_of(s.in + 1) : 0;
    if (e == 0 || static_cast<size_t>(s.out_end - s.out) < length_of(e))
        return false;
    put_exact(s.out, e);
    s.out += length_of(e);
    s.in += 3;
    return true;
}

// Single characters between shift functions (a space between Korean words, a word of one
// syllable): each read that switches the shift state back goes on here, without a run in
// between, until the block loop can take over.
[[gnu::always_inline]] inline void take_switches(walk &w) {
    for (;;) {
        const bool taken =
            w.reader.shifted_out ? take_si_and_byte(w.s, w.stops) : take_so_and_pair(w.s);
        if (!taken)
            return;
        w.reader.shifted_out = !w.reader.shifted_out;
        if (w.reader.shifted_out && block_loop_fits(w.s))
            return;
    }
}

// Converts reads from c while the fast path takes them, and stops in front of the first read
// it does not take, or at the end of the input or the output. A read is the shift functions
// and designators in front of a character, then the character, as the reader takes them.
// Commits the reader's state as the reader and the engine would leave it: after the run it is
// the one after the last read.
void run(generic_iconv_state *st, cursor &c) {
    // Settled: the fast path takes no other reader (takes_fast_path). Read into a copy of its
    // own, so that the walk's address stays unknown to any call: the stores of the loops then
    // cannot touch it, and its fields stay in registers.
    iso2022kr_reader reader{};
    iso2022kr_settled_reader(st->from_enc_udata, &reader);
    walk w{{c.in, c.in + c.in_left, c.out, c.out + c.out_left}, reader, stops_of(st)};
    while (!at_end(w.s) && take_runs(w) && take_read(w))
        take_switches(w);
    if (w.s.in != c.in) {
        iso2022kr_commit_reader(st->from_enc_udata, w.reader);
        st->raw_len = 0;
    }
    c.advance(static_cast<size_t>(w.s.in - c.in), static_cast<size_t>(w.s.out - c.out));
}

// How many bytes after an illegal read of len bytes at p the reader compared to find it
// illegal: for ESC and a byte, the bytes of the designator that matched up to the first that
// did not; for the first byte of a pair alone, the byte that broke the pair; none for any
// other byte.
size_t looked_beyond(const unsigned char *p, size_t len, size_t left) {
    if (p[0] == ESC) {
        size_t matched = 0;
        while (matched < sizeof DESIGNATOR - 2 && 2 + matched < left &&
               p[1 + matched] == DESIGNATOR[1 + matched])
            ++matched;
        return matched;
    }
    return len == 1 && p[0] >= 0x21 && p[0] <= 0x7E && left > 1 ? 1 : 0;
}

// A window's reads past those its first read needs: enough that a run of characters the
// fast path leaves goes to the engine in one call, few enough that each window costs a
// bounded scan, so that a run of bad input costs time in line with its length.
constexpr size_t WINDOW_READS = 32;

// The input that the engine needs to see to handle the read at in as it would within the
// whole input, found with the reader itself on a copy of its state: that read; the bytes
// the reader compared beyond an illegal one; under the restore flags, the six characters of
// a hex escape that a character may start, with the read that stops the match. What the
// reads after the first need is taken while the window holds fewer than WINDOW_READS reads;
// the engine then stops in front of a read that the window cuts off (EINVAL) or of a hex
// escape's characters that it ends among, and the call goes on from there. The window
// ends where a read ends, so that each read the engine makes in front of such a cut is the
// one it makes in the whole input. (A read of shift functions alone may end a window: it
// leaves nothing to the read after it but the state and the raw record.)
size_t engine_window(const generic_iconv_state *st, const unsigned char *in, size_t in_left) {
    iso2022kr_udata reader = *reader_of(st);
    generic_iconv_state scratch{};
    scratch.from_enc_udata = &reader;
    const ascii_stops stops = stops_of(st);
    // A hex escape is six characters; a read of shift functions alone and the bad sequence
    // after it may end the match.
    constexpr size_t ESCAPE_READS = 7;
    size_t end = 0;
    size_t reads = 0;
    size_t reads_needed = 1;
    size_t bytes_needed = 0;
    // What the first read needs, taken whatever the window's length.
    size_t first_reads = 1;
    size_t first_bytes = 0;
    while (end != in_left && (reads < reads_needed || end < bytes_needed)) {
        if (reads >= WINDOW_READS && reads >= first_reads && end >= first_bytes)
            break;
        uint32_t inc = NO_CHAR_INC;
        scratch._errno = 0;
        const int n = read_iso2022kr_char(&scratch, in + end, in_left - end, &inc);
        if (scratch._errno == EINVAL)
            return in_left;
        const size_t read_end = end + static_cast<size_t>(n);
        if (scratch._errno == EILSEQ)
            bytes_needed =
                std::max(bytes_needed, read_end + looked_beyond(in + end, n, in_left - end));
        else if (inc < 0x80 &&
                 (static_cast<int>(inc) == stops.first_i || static_cast<int>(inc) == stops.first_n))
            reads_needed = std::max(reads_needed, reads + ESCAPE_READS);
        end = read_end;
        ++reads;
        if (reads == 1) {
            first_reads = reads_needed;
            first_bytes = bytes_needed;
        }
    }
    return end;
}

} // namespace

size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr || !takes_fast_path(st))
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);

    generic_iconv_begin_call(st);
    cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft,
             reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
    size_t result = 0;
    for (;;) {
        if (takes_fast_path(st))
            run(st, c);
        if (c.in_left == 0 || c.out_left == 0)
            break;
        // The engine takes the read the fast path left, and the flags decide on it, or the
        // reads that go on with the characters of an escape it holds.
        char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
        size_t in_left = takes_windows(st) ? engine_window(st, c.in, c.in_left) : c.in_left;
        const size_t window = in_left;
        char *out = reinterpret_cast<char *>(c.out);
        size_t out_left = c.out_left;
        const bool window_cut = window < c.in_left;
        result = generic_iconv_hand_over(st, &in, &in_left, &out, &out_left, window_cut);
        c.advance(window - in_left, c.out_left - out_left);
        // A read that the window cut off is no end of the input: the engine has taken what
        // lay in front of it, and the call goes on from there.
        if (result == static_cast<size_t>(-1) && st->_errno == EINVAL && window_cut) {
            result = 0;
            st->_errno = 0;
            continue;
        }
        // A failure has set errno and _errno as the whole call would have; a success that
        // left input ends the call there, as it ends the engine's, unless the engine stopped
        // in front of an escape's characters that the window cut.
        if (result == static_cast<size_t>(-1) || (in_left != 0 && !window_cut))
            break;
    }
    return fast_path::end_call(st, c, result, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace iso2022kr_to_utf8_fast
