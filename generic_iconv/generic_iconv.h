// The generic conversion engine: the state of one conversion, the encoding descriptor that
// the engine drives, and the engine's exported functions. The engine knows no character
// set; everything about an encoding reaches it through an encoding_desc.
//
// An inc is one character in an encoding's own internal code: a 32-bit value whose meaning
// belongs to the encoding (for UTF-8 the code point; for ISO-2022-KR an ASCII byte value, or
// a KS X 1001 code packed as row byte * 256 + cell byte). NO_CHAR_INC below stands for
// bytes that form no character, and COMP_INC_BASE and up are composition codes. A read yields a
// source inc, the two descriptors' mappings turn it into target incs through UCS-4, and a write
// turns each target inc into bytes.
//
// The return conventions of the operations, in one place:
//
//   convention     operation                  meaning
//   1 / -1         init_udata                 ready / allocation failed, errno = ENOMEM
//   1 / 0          _generic_iconv_open        open / an init_udata failed
//   >0 / <=0       inc_to_ucs4                *ucs4_len bytes of values written / no value
//                                             (UTF-8 gives -1, ISO-2022-KR 0; no error code)
//   -1 / 0 / >0    direct_conv_fn             illegal / not representable / one inc written
//                                             (the engine takes < -1 as written too)
//   -1 / 0..15     hex_to_int                 no hex digit / the digit's value
//   4 / 0          ucs4_to_inc                UCS4_VALUE_LEN: one value converted /
//                                             unrepresentable (no error code)
//   >=1 / 0        output_char, output_wchar  bytes written / nothing written (E2BIG in
//                                             st->_errno when for lack of room)
//   >=0            reset_shift_state          bytes written (E2BIG in st->_errno, 0 returned,
//                                             when for lack of room)
//   length         read_char, read_wchar      see encoding_desc; st->_errno tells the outcome
#pragma once

#include "icv/icv_interface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#define GI_EXPORT __attribute__((visibility("default")))

static_assert(sizeof(size_t) == 8, "counts at the interface are unsigned 64-bit");

extern "C" {

struct encoding_desc;

// One entry of a composition table: seq_len source incs that stand for comp_inc.
struct comp_entry {
    uint32_t seq[4];
    size_t seq_len;
    uint32_t comp_inc;
};

// The transliteration plug-in's "transliterate": out has room for 8 UCS-4 values and
// receives *out_len bytes of them; in holds in_len bytes of UCS-4. 0 means no result.
typedef int (*translit_fn)(uint32_t *out, size_t *out_len, const uint32_t *in, size_t in_len);

// Optional converter from one source inc straight to one target inc:
// -1 illegal, 0 not representable, otherwise one inc written to out.
typedef int (*direct_conv_fn)(uint32_t *out, uint32_t inc);

// The characters of a hex escape's prefix; two digits follow it for each byte.
inline constexpr size_t HEX_PREFIX_CHARS = 4;
inline constexpr size_t HEX_CHARS_PER_BYTE = HEX_PREFIX_CHARS + 2;
// The target's incs of the letters of hex escapes: a prefix and the sixteen digits.
struct hex_alphabet {
    uint32_t prefix[HEX_PREFIX_CHARS];
    uint32_t digits[16];
};

// What the flags make of a character that the target does not get as it stands: illegal
// input, or a character the target has no code for.
enum class generic_iconv_way : unsigned char {
    stop,          // no flag handles it: the call ends in front of it (illegal input only)
    nothing,       // it is dropped
    fixed,         // the same incs for each: the target's replacement character
    hex,           // its hex escape, in the outcome's letters
    transliterate, // the plug-in's text for it, or the fixed incs where the plug-in has none
};

// The most incs of a fixed outcome: the replacement characters are one value.
inline constexpr size_t FIXED_OUTCOME_CAPACITY = 4;

struct generic_iconv_outcome {
    generic_iconv_way way;
    size_t count; // fixed (and transliterate's fallback): incs[0..count)
    uint32_t incs[FIXED_OUTCOME_CAPACITY];
    hex_alphabet letters; // hex: the escape's letters
};

// What the flags make of each kind of such character, worked out once for the flags, the
// plug-in and the target it was made for (generic_iconv_plan_of), and applied alike by the
// engine's steps and the fast paths.
struct generic_iconv_plan {
    uint32_t flags;
    translit_fn translit;
    const encoding_desc *to; // null until it is first made
    generic_iconv_outcome illegal;
    generic_iconv_outcome non_identical;
};

// The state of one conversion, and the conversion descriptor handed to the framework.
// A plain record, allocated zero-filled; the field order is part of the interface.
struct generic_iconv_state {
    int _errno;          // error of the call in progress: 0, EILSEQ, EINVAL, E2BIG
    uint32_t flags;      // behaviour flags
    size_t non_id_count; // input bytes of unrepresentable characters in this call
    int from_wchar;      // source read as 4-byte wide characters
    int to_wchar;        // target written as 4-byte wide characters
    int aux_status;      // reported by CTL_GET_AUX_STATUS; nothing sets it
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    int hex_restored; // set once a hex escape has been turned back into its byte
    translit_fn translit_func;
    direct_conv_fn direct_conv;
    void *from_enc_udata;  // source encoding's private state
    void *to_enc_udata;    // target encoding's private state
    void *translit_handle; // dynamic-loader handle of the plug-in, or null
    int via_iconvstr;      // serving one _icv_iconvstr call
    int comp_mode;         // 0: match comp_table while reading; 1: expand while writing
    const comp_entry *comp_table;
    size_t comp_len;
    uint32_t comp_buf[4]; // source incs of a composition matched so far
    size_t comp_buf_len;
    uint32_t restore_buf[6]; // source incs of a hex escape matched so far
    size_t restore_len;
    // The reader's raw record (raw_bytes[0..raw_len), the term the engine's comments use):
    // the reader refills it with the bytes that a hex escape of the character it read must
    // reproduce, and the engine consumes it, escaping those bytes in place of the
    // character's input bytes and emptying it (raw_len = 0) once the character is done
    // with. A reader that keeps no record leaves raw_len at 0.
    unsigned char raw_bytes[24];
    size_t raw_len;
    // What the flags make of illegal input and of characters without a code; the engine
    // makes it anew at a call when the flags have changed since.
    generic_iconv_plan plan;
};

// The constant record of one encoding. Data members first, then operations; an empty
// operation slot means the step is not needed. The return conventions are tabled at the
// top of this file.
struct encoding_desc {
    // Replacement character, as UCS-4 values that are also incs of this encoding.
    const uint32_t *non_id_char;
    size_t non_id_char_len; // bytes
    // "NI--" and "IL--" as UCS-4 values; the hex restoration compares source incs to them.
    const uint32_t *non_id_prefix;
    size_t non_id_prefix_len;
    const uint32_t *illegal_prefix;
    size_t illegal_prefix_len;

    // Value 0-15 of the hex digit that inc stands for, or -1.
    int (*hex_to_int)(uint32_t inc);
    // Allocates the udata if *udata is null, then puts it in its initial state.
    // 1 on success; -1 with errno = ENOMEM when the allocation fails (*udata stays null).
    int (*init_udata)(void **udata);
    // Copy the live state into the saved copy, and back.
    void (*save_udata)(void *udata);
    void (*restore_udata)(void *udata);
    // Reads one character from inbytesleft (> 0) bytes; requires st->_errno == 0.
    //   character: *inc set, returns its length (>= 1);
    //   bytes that form no character (shift functions): *inc untouched, returns them (>= 1);
    //   illegal: _errno = EILSEQ, *inc untouched, returns the illegal sequence's length (>= 1);
    //   input ends inside a character: _errno = EINVAL, *inc untouched.
    int (*read_char)(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                     uint32_t *inc);
    // As read_char, over 4-byte wide characters in native byte order (used when
    // st->from_wchar is set): a character takes 4 bytes and returns 4; fewer than 4 bytes
    // left: _errno = EINVAL; a value the encoding does not accept: _errno = EILSEQ.
    int (*read_wchar)(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                      uint32_t *inc);
    // Writes one inc, in at most MAX_BYTES_PER_INC bytes. Returns the bytes written (>= 1).
    // Without room: _errno = E2BIG, returns 0, writes nothing and leaves the udata
    // unchanged. 0 without an error code means the inc cannot be written at all (nothing
    // written, the udata unchanged).
    int (*output_char)(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                       size_t outbytesleft);
    // As output_char, writing the inc as one 4-byte wide character in native byte order
    // (used when st->to_wchar is set): returns 4; fewer than 4 bytes of room: _errno =
    // E2BIG, returns 0, writes nothing.
    int (*output_wchar)(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                        size_t outbytesleft);
    // Writes what returns the output to the initial shift state; returns the bytes
    // written (0 when none are needed). Without room: _errno = E2BIG, returns 0.
    int (*reset_shift_state)(generic_iconv_state *st, unsigned char *outbuf, size_t outbytesleft);
    // inc to UCS-4: > 0 with *ucs4_len bytes of values written; <= 0: the inc is illegal.
    int (*inc_to_ucs4)(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
    // The UCS-4 value at the head of ucs4 to one inc: UCS4_VALUE_LEN (4) on success, 0 when
    // unrepresentable.
    int (*ucs4_to_inc)(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
};

// Opens the conversion in st, a zero-filled state with from_enc, to_enc and the wide-character
// choices set (not both wide; the chosen wide operations present).
// Returns 1: each encoding's udata allocated if it has an init_udata, and in its initial
// state. Returns 0: an init_udata failed (errno = ENOMEM); what was allocated stays in st.
// Either way the transliteration plug-in is loaded when it is found (translit_handle set,
// translit_func null when the plug-in or its symbol is missing), and the caller releases st
// with _generic_iconv_close.
GI_EXPORT int _generic_iconv_open(generic_iconv_state *st);
// Frees both udata and sets their pointers to null, and unloads the plug-in if one was
// loaded (translit_handle is not cleared). Does not free st.
GI_EXPORT void _generic_iconv_close(generic_iconv_state *st);
// With input (inbuf and *inbuf not null): converts characters while input and room remain.
// On return *inbuf and *inbytesleft stand behind the last character consumed, *outbuf and
// *outbytesleft behind the last byte written; no byte after *outbuf has changed. Returns
// the input bytes of the characters in this call that the target could not represent, or
// (size_t)-1 with errno:
//   EILSEQ  illegal input that no flag handles; *inbuf at its start;
//   EINVAL  the input ends inside a character that may go on in the next call; *inbuf at
//           its start;
//   E2BIG   input is left and the next character does not fit (in string mode, not when
//           what is left begins with the NUL that ends the string);
// and after an error the source's state is as before the character at *inbuf.
// Without input: with an output area (outbuf and *outbuf not null) writes what is held
// back and then the target's return to its initial shift state; when they do not fit it
// fails with E2BIG, what it did not write still held and neither udata put back in its
// initial state. Otherwise it then puts both encodings' udata in their initial state and
// returns 0.
// st null: errno = EBADF, returns (size_t)-1.
GI_EXPORT size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                char **outbuf, size_t *outbytesleft);

// The conversion's plan for its flags: made at open and whenever the flags are set, and
// made anew at the start of a call where the flags, the plug-in or the target differ from
// those it was made for (a caller may set st->flags itself).
void generic_iconv_make_plan(generic_iconv_state *st);

// For a module's fast path (iconv_common_impl.h), which converts what it can itself and
// hands the other characters to the engine within the same call: the call's start, the
// engine's part of it, what a character the fast path took leaves in the state, and the
// call's end. Between them the call keeps _generic_iconv's contract.
void generic_iconv_begin_call(generic_iconv_state *st);
// As _generic_iconv with input, but the call's count of non-identical bytes goes on from
// what it holds rather than starting again. With window, the input is a part of the
// caller's that goes on after it: the engine stops in front of a hex escape's characters
// that the part ends among, with no error, rather than holding them as at the end of the
// input, so that the fast path hands on from there as the engine alone would go on.
size_t generic_iconv_hand_over(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                               char **outbuf, size_t *outbytesleft, bool window);
void generic_iconv_characters_taken(generic_iconv_state *st);
// The result of a call that took every character it could, *inbytesleft bytes at *inbuf
// being left: E2BIG when input is left and the output area is full, else no error and the
// count of non-identical bytes. In string mode a full output with nothing left that writes
// anything (shift functions, NULs that SKIP_NUL drops, up to the NUL that ends the string)
// is no E2BIG: the string is complete, and the input moves over those bytes.
size_t generic_iconv_end_call(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                              size_t out_left);
// For a module's fast path that has mapped a character and found that the output area does
// not hold its batch: the call ends in front of it, as the engine's loop ends there (E2BIG,
// left in _errno for generic_iconv_fail_call).
void generic_iconv_no_room(generic_iconv_state *st);
// The result of a call that ends in front of a character on the error that a mapping step
// below left in _errno, as the engine's loop ends there: errno set, (size_t)-1.
size_t generic_iconv_fail_call(generic_iconv_state *st);

} // extern "C"

// The conversion's plan, made anew first where it is stale (generic_iconv_make_plan). C++
// linkage: it returns a reference, and being inline it is no symbol of the interface.
inline const generic_iconv_plan &generic_iconv_plan_of(generic_iconv_state *st) {
    const generic_iconv_plan &p = st->plan;
    if (p.to != st->to_enc || p.flags != st->flags || p.translit != st->translit_func)
        generic_iconv_make_plan(st);
    return p;
}

// How many of the n bytes at p a loop may take as its bound: all of them, short of where
// the address space ends, so that no end pointer overflows whatever the caller's count.
inline size_t generic_iconv_addressable(const void *p, size_t n) {
    const uintptr_t to_top = UINTPTR_MAX - reinterpret_cast<uintptr_t>(p);
    const size_t most = to_top < PTRDIFF_MAX ? static_cast<size_t>(to_top) : PTRDIFF_MAX;
    return n < most ? n : most;
}

// The length in bytes of one UCS-4 value; every UCS-4 length at the descriptor counts
// bytes, so a mapping that produced one value returns this.
inline constexpr size_t UCS4_VALUE_LEN = sizeof(uint32_t);
// The inc that a reader leaves in place when it consumed bytes forming no character.
inline constexpr uint32_t NO_CHAR_INC = 0xFFFFFFFF;
// The most target incs one character becomes.
inline constexpr size_t INC_BATCH_CAPACITY = 128;
// What one character becomes: up to INC_BATCH_CAPACITY target incs.
struct inc_batch {
    uint32_t incs[INC_BATCH_CAPACITY];
    size_t count = 0;

    void set_one(uint32_t inc) {
        incs[0] = inc;
        count = 1;
    }
};

// For a module's fast path: reads the character at in (in_left bytes of input) and maps it
// into b as the engine's loop does, the flags deciding on one that is illegal or that the
// target cannot represent, and returns the bytes it takes. Returns 0 and leaves the state as
// it was where the loop would not write a batch for it (an error it reports, a form the
// input cuts off, the NUL that ends a string, bytes that form no character) or where the
// batch holds more than max_incs: the fast path then hands the character over, or, when
// _errno is left EILSEQ or EINVAL (the loop ends the call there with that error), ends the
// call through generic_iconv_fail_call. The caller writes the batch whole, as the engine's
// writer would.
size_t generic_iconv_map_one(generic_iconv_state *st, const unsigned char *in, size_t in_left,
                             size_t max_incs, inc_batch &b);
// For a module's fast path that has read a character itself (len bytes at start, of UCS-4
// value ucs4) and found that the target has no code for it: maps it into b as the engine's
// loop maps such a character, the flags deciding, and counts it. Returns false and leaves
// the state as it was where the batch holds more than max_incs: the fast path then hands
// the character over.
bool generic_iconv_map_non_identical(generic_iconv_state *st, const unsigned char *start,
                                     size_t len, uint32_t ucs4, size_t max_incs, inc_batch &b);
// For a module's fast path that has found illegal input at start (len bytes, as the source's
// reader takes them): maps it into b as the engine's loop maps illegal input, the flags
// deciding. Returns false and leaves the state as it was where no flag handles it (the
// engine's loop reports the error: _errno is left EILSEQ, and the fast path ends the call
// through generic_iconv_fail_call) or the batch holds more than max_incs: the fast path then
// hands the bytes over.
bool generic_iconv_map_illegal(generic_iconv_state *st, const unsigned char *start, size_t len,
                               size_t max_incs, inc_batch &b);
// Counts a character without a code, of len input bytes, in the call's result: for a
// module's fast path that writes what the plan makes of one itself.
inline void generic_iconv_count_non_identical(generic_iconv_state *st, size_t len) {
    st->non_id_count += len;
}

// The hex escape's writing, shared by the engine's step and the fast paths' letters.
namespace generic_iconv_hex {

// The bytes that the hex escape of the character at start (len bytes of input) covers: the
// reader's raw record where it kept one (an ISO-2022-KR source keeps the designator and
// shift bytes with the character), else the character's own.
struct escaped {
    const unsigned char *bytes;
    size_t n;
};
inline escaped escaped_bytes(const generic_iconv_state *st, const unsigned char *start,
                             size_t len) {
    if (st->raw_len == 0)
        return {start, len};
    return {st->raw_bytes, st->raw_len < sizeof st->raw_bytes ? st->raw_len : sizeof st->raw_bytes};
}

// The escape over n bytes: the prefix's letters and two upper-case digits per byte (digit
// gives each), six letters per byte, each a target inc or a byte of the target. Returns
// the number of letters written to dst.
template <class Unit, class Digit>
size_t write_units(const Unit *prefix, Digit digit, const unsigned char *bytes, size_t n,
                   Unit *dst) {
    Unit *w = dst;
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(w, prefix, HEX_PREFIX_CHARS * sizeof *prefix);
        w[HEX_PREFIX_CHARS] = digit(bytes[i] >> 4);
        w[HEX_PREFIX_CHARS + 1] = digit(bytes[i] & 0xF);
        w += HEX_CHARS_PER_BYTE;
    }
    return n * HEX_CHARS_PER_BYTE;
}

} // namespace generic_iconv_hex

// The letters of a hex escape (a plan's, hex_alphabet) where the target writes each
// letter's inc as one byte (ASCII letters behind a shift function, say): those bytes, for
// a module's fast path that writes escapes itself.
struct hex_byte_alphabet {
    unsigned char prefix[HEX_PREFIX_CHARS];
    unsigned char digits[16];

    // How many letters the escape of the character at start (len bytes of input) takes.
    size_t letters_for(const generic_iconv_state *st, size_t len) const {
        return generic_iconv_hex::escaped_bytes(st, nullptr, len).n * HEX_CHARS_PER_BYTE;
    }
    // That escape as the engine's step makes it, written to out (room bytes long): returns
    // how many bytes it wrote, 0 with nothing written where room does not hold them. The
    // target's shift function in front of the first is the caller's. Inline, for the fast
    // paths' loops.
    size_t write(const generic_iconv_state *st, const unsigned char *start, size_t len,
                 unsigned char *out, size_t room) const {
        const generic_iconv_hex::escaped e = generic_iconv_hex::escaped_bytes(st, start, len);
        if (e.n * HEX_CHARS_PER_BYTE > room)
            return 0;
        return generic_iconv_hex::write_units(
            prefix, [this](unsigned d) { return digits[d]; }, e.bytes, e.n, out);
    }
};
// The most bytes a writer takes for one inc.
inline constexpr size_t MAX_BYTES_PER_INC = 8;
// Composition codes start here.
inline constexpr uint32_t COMP_INC_BASE = 0xFFFF0000;

// The texts shared by the engine and the encodings. Each translation unit gets its own
// copy (const namespace-scope arrays have internal linkage).
constexpr uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {'?'};
constexpr uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {'I', 'L', '-', '-'};
constexpr uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {'N', 'I', '-', '-'};
constexpr uint32_t NON_ID_CHAR[] = {0xFFFD};

// Where the transliteration plug-in is looked for: the build defines CJKV_TRANSLIT_PATH for
// the engine (icv_add_engine), ICV_TRANSLIT_PATH for what ships and the build tree's plug-in
// for tests, and nowhere else, so that the path is written once.
#ifdef CJKV_TRANSLIT_PATH
inline constexpr const char *TRANSLIT_PLUGIN_PATH = CJKV_TRANSLIT_PATH;
#endif
inline constexpr const char *TRANSLIT_SYMBOL = "transliterate";
