// The generic conversion engine. Every character takes these steps:
//
//   read_char -> inc_to_ucs4 -> ucs4_to_inc -> inc_batch -> write_incs
//
// and whatever a character becomes (its own code, a replacement, a hex escape, a
// transliteration) is one batch that write_incs writes all or nothing. The steps that
// the behaviour flags select are small functions beside the loop. Ordinary characters,
// which become one target inc each, go through a loop of their own that takes the same
// steps without the tests for everything else. The hooks that the ordinary road leaves off
// (composition matching, the direct converter) are in engine_hooks.cpp.
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/engine_internal.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>

using namespace generic_iconv_engine;

namespace {

// Room for the largest batch: every inc a composition of the longest sequence, each
// written in the most bytes a writer may take for one inc.
constexpr size_t STAGE_CAPACITY = INC_BATCH_CAPACITY * MAX_COMP_SEQ_LEN * MAX_BYTES_PER_INC;
constexpr uint32_t RESTORE_FLAGS = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;

// ---- Writing -------------------------------------------------------------------------

bool write_value(generic_iconv_state *st, const call_ops &r, uint32_t inc, cursor &c) {
    const int n = r.write(st, inc, c.out, c.out_left);
    if (n <= 0)
        return false;
    // A writer that claimed more than the room would move the output past its end.
    assert(static_cast<size_t>(n) <= c.out_left);
    c.out += n;
    c.out_left -= static_cast<size_t>(n);
    return true;
}

// Several incs, written into a stage no larger than the room left and copied out once all
// of them fit. Out of line, so that the single incs of ordinary text do not pay for the
// stage's frame.
[[gnu::noinline]] void write_staged(generic_iconv_state *st, const call_ops &r,
                                    const uint32_t *incs, size_t count, cursor &c) {
    unsigned char stage[STAGE_CAPACITY];
    cursor s{nullptr, 0, stage, std::min(c.out_left, sizeof stage)};
    for (size_t i = 0; i < count; ++i) {
        bool ok = true;
        if (r.expand && incs[i] >= COMP_INC_BASE) {
            const comp_entry *e = find_comp_inc(st, incs[i]);
            const size_t n = e ? std::min<size_t>(e->seq_len, MAX_COMP_SEQ_LEN) : 0;
            for (size_t j = 0; ok && j < n; ++j)
                ok = write_value(st, r, e->seq[j], s);
        } else {
            ok = write_value(st, r, incs[i], s);
        }
        if (!ok) {
            // The stage holds every batch whole, so only the caller's room can run out.
            assert(st->_errno != E2BIG || c.out_left < sizeof stage);
            if (r.restore_target)
                r.restore_target(st->to_enc_udata);
            return;
        }
    }
    const size_t written = static_cast<size_t>(s.out - stage);
    std::memcpy(c.out, stage, written);
    c.out += written;
    c.out_left -= written;
}

// Writes one inc whole or not at all, with the target's state saved before it as for any
// batch and put back when it fails. Returns the bytes written, 0 when it failed.
inline size_t write_single(generic_iconv_state *st, const call_ops &r, uint32_t inc,
                           unsigned char *out, size_t out_left) {
    if (r.save_target)
        r.save_target(st->to_enc_udata);
    const int n = r.write(st, inc, out, out_left);
    if (n <= 0) {
        if (r.restore_target)
            r.restore_target(st->to_enc_udata);
        return 0;
    }
    // A writer that claimed more than the room would move the output past its end.
    assert(static_cast<size_t>(n) <= out_left);
    return static_cast<size_t>(n);
}

// Writes the incs all or nothing: when one does not fit (or cannot be written), the
// output and the target's state stay as they were before the first, and so do the
// caller's bytes after the output. A code of a composition table in output mode is written
// as its sequence.
inline void write_incs(generic_iconv_state *st, const call_ops &r, const uint32_t *incs,
                       size_t count, cursor &c) {
    // A writer writes one inc whole or not at all, so a single inc needs no staging.
    if (count == 1 && !(r.expand && incs[0] >= COMP_INC_BASE)) {
        const size_t n = write_single(st, r, incs[0], c.out, c.out_left);
        c.out += n;
        c.out_left -= n;
        return;
    }
    if (r.save_target)
        r.save_target(st->to_enc_udata);
    if (count != 0)
        write_staged(st, r, incs, count, c);
}

// Converts held-back source incs (each one read successfully before and known to be
// representable) into target incs; returns how many it produced.
size_t incs_to_incs(generic_iconv_state *st, const uint32_t *src, size_t count, uint32_t *dst,
                    [[maybe_unused]] size_t capacity) {
    size_t produced = 0;
    for (size_t i = 0; i < count; ++i) {
        assert(produced < capacity);
        size_t ret_len;
        if (st->direct_conv) {
            direct_held_inc(st, src[i], &dst[produced]);
            ++produced;
            continue;
        }
        uint32_t ucs4[UCS4_BUF_CAPACITY];
        size_t ucs4_len = 0;
        ret_len = static_cast<size_t>(st->from_enc->inc_to_ucs4(ucs4, &ucs4_len, src[i]));
        assert(ret_len > 0);
        ret_len = static_cast<size_t>(st->to_enc->ucs4_to_inc(&dst[produced], ucs4, ucs4_len));
        assert(ret_len > 0);
        produced += ret_len / UCS4_VALUE_LEN;
    }
    return produced;
}

} // namespace

bool generic_iconv_engine::write_first_held(generic_iconv_state *st, const call_ops &r,
                                            uint32_t *held, size_t &held_len, cursor &c) {
    uint32_t incs[UCS4_BUF_CAPACITY];
    size_t count = 1;
    if (st->from_enc == st->to_enc)
        incs[0] = held[0];
    else
        count = incs_to_incs(st, held, 1, incs, UCS4_BUF_CAPACITY);
    write_incs(st, r, incs, count, c);
    if (st->_errno == E2BIG)
        return false;
    st->_errno = 0;
    std::memmove(held, held + 1, (held_len - 1) * sizeof(uint32_t));
    --held_len;
    return true;
}

// Writes held source values as one batch; false on E2BIG, with the values still held.
bool generic_iconv_engine::flush_held(generic_iconv_state *st, const call_ops &r,
                                      const uint32_t *held, size_t &held_len, cursor &c) {
    uint32_t incs[UCS4_BUF_CAPACITY];
    size_t count = held_len;
    if (st->from_enc == st->to_enc)
        std::memcpy(incs, held, held_len * sizeof(uint32_t));
    else
        count = incs_to_incs(st, held, held_len, incs, UCS4_BUF_CAPACITY);
    write_incs(st, r, incs, count, c);
    if (st->_errno == E2BIG)
        return false;
    st->_errno = 0;
    held_len = 0;
    return true;
}

namespace {

// ---- Reset and flush -----------------------------------------------------------------

size_t fail(generic_iconv_state *st) {
    errno = st->_errno;
    return static_cast<size_t>(-1);
}

// A call without input. With an output area it flushes: writes what is held back, then
// the target's return to its initial shift state. Flush or not, both encodings' private
// states are then as right after open.
size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft) {
    st->_errno = 0;
    if (outbuf != nullptr && *outbuf != nullptr) {
        cursor c{nullptr, 0, reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
        const call_ops r(st);
        bool ok = st->restore_len == 0 || flush_held(st, r, st->restore_buf, st->restore_len, c);
        if (ok && st->comp_buf_len != 0) {
            assert(st->from_enc != st->to_enc);
            ok = flush_held(st, r, st->comp_buf, st->comp_buf_len, c);
        }
        if (ok && st->to_enc->reset_shift_state) {
            const int n = st->to_enc->reset_shift_state(st, c.out, c.out_left);
            ok = st->_errno != E2BIG;
            if (ok && n > 0) {
                c.out += n;
                c.out_left -= static_cast<size_t>(n);
            }
        }
        *outbuf = reinterpret_cast<char *>(c.out);
        *outbytesleft = c.out_left;
        if (!ok)
            return fail(st);
    }
    if (st->from_enc->init_udata)
        st->from_enc->init_udata(&st->from_enc_udata);
    if (st->to_enc->init_udata)
        st->to_enc->init_udata(&st->to_enc_udata);
    st->_errno = 0;
    return 0;
}

// ---- The conversion loop -------------------------------------------------------------

// A source inc through UCS-4 to target incs: the bytes of target incs written to incs, 0
// when the target has none for its value, -1 when it has no UCS-4 value. ucs4 receives
// the value.
inline int through_ucs4(const call_ops &r, uint32_t inc, uint32_t *ucs4, size_t &ucs4_len,
                        uint32_t *incs) {
    if (r.inc_to_ucs4(ucs4, &ucs4_len, inc) <= 0)
        return -1;
    assert(ucs4_len <= UCS4_BUF_CAPACITY * UCS4_VALUE_LEN);
    const int n = r.ucs4_to_inc(incs, ucs4, ucs4_len);
    return n > 0 ? n : 0;
}

// Ordinary characters one after another: read without error, neither a NUL nor shift
// functions alone, one target inc through UCS-4, written where it fits. The general step
// in convert does the same with them; this loop leaves out its tests for what they are
// not and keeps the cursor in registers. In front of any other character it stops with
// the source's state as before that character, which the general step then takes.
void convert_ordinary(generic_iconv_state *st, const call_ops &r, cursor &c) {
    // The record is empty between ordinary characters, and nothing is held back.
    if (st->raw_len != 0 || st->restore_len != 0)
        return;
    void *const source = st->from_enc_udata;
    const unsigned char *in = c.in;
    size_t in_left = c.in_left;
    unsigned char *out = c.out;
    size_t out_left = c.out_left;
    while (in_left != 0 && out_left != 0) {
        if (r.save_source)
            r.save_source(source);
        uint32_t inc = NO_CHAR_INC;
        const int n = r.read(st, in, in_left, &inc);
        uint32_t ucs4[UCS4_BUF_CAPACITY];
        size_t ucs4_len = 0;
        uint32_t incs[INC_BATCH_CAPACITY];
        size_t written = 0;
        if (st->_errno == 0 && n > 0 && inc != 0 && inc != NO_CHAR_INC &&
            through_ucs4(r, inc, ucs4, ucs4_len, incs) == UCS4_VALUE_LEN)
            written = write_single(st, r, incs[0], out, out_left);
        if (written == 0) {
            if (r.restore_source)
                r.restore_source(source);
            st->raw_len = 0;
            st->_errno = 0;
            break;
        }
        st->raw_len = 0;
        in += n;
        in_left -= static_cast<size_t>(n);
        out += written;
        out_left -= written;
    }
    c = {in, in_left, out, out_left};
}

// Maps one character that was read without error into the batch. False when it is
// illegal and no flag handles it (_errno is then EILSEQ).
bool map_character(generic_iconv_state *st, const call_ops &r, uint32_t inc,
                   const unsigned char *start, size_t len, inc_batch &b) {
    if (st->from_enc == st->to_enc) {
        b.set_one(inc);
        return true;
    }
    uint32_t ucs4[UCS4_BUF_CAPACITY];
    size_t ucs4_len = 0;
    if (st->direct_conv) {
        if (map_direct(st, r, inc, start, len, b))
            return true;
    } else if (const int n = through_ucs4(r, inc, ucs4, ucs4_len, b.incs); n >= 0) {
        if (n > 0) {
            b.count = static_cast<size_t>(n) / UCS4_VALUE_LEN;
            return true;
        }
        handle_non_identical(st, start, len, ucs4, ucs4_len, b);
        return true;
    }
    if (handle_illegal(st, start, len, b))
        return true;
    st->_errno = EILSEQ;
    return false;
}

// Reads the character at the input pointer, through the composition table when one is
// matched while reading. character: *inc and *len as the source's read left them, with
// its error in st->_errno; progress and stop only from the composition table.
inline read_result read_character(generic_iconv_state *st, const call_ops &r, cursor &c,
                                  reader_checkpoint &checkpoint, bool compose, uint32_t *inc,
                                  size_t *len) {
    if (compose)
        return compose_read(st, r, c, checkpoint, inc, len);
    const int n = r.read(st, c.in, c.in_left, inc);
    *len = n > 0 ? static_cast<size_t>(n) : 0;
    return read_result::character;
}

enum class next_step {
    stop,  // the call ends in front of the character: an error it reports, a character
           // that may go on in the next call, or the NUL that ends a string
    skip,  // bytes that form no character (shift functions): consumed, nothing written
    write, // the batch holds what the character becomes
};

// What the result of one read becomes. len is the bytes read; in string mode a truncated
// sequence is the end of the string, so len grows to in_left, all of it replaced or
// dropped together.
inline next_step map_read(generic_iconv_state *st, const call_ops &r, uint32_t inc,
                          const unsigned char *start, size_t &len, size_t in_left, inc_batch &b) {
    if (st->_errno != 0) {
        // EINVAL outside string mode: the character may go on in the next call.
        const bool illegal = st->_errno == EILSEQ || (st->_errno == EINVAL && st->via_iconvstr);
        if (!illegal)
            return next_step::stop;
        if (st->_errno == EINVAL)
            len = in_left;
        assert(len > 0);
        return handle_illegal(st, start, len, b) ? next_step::write : next_step::stop;
    }
    if (inc == 0) {
        // In string mode a NUL ends the string, in front of it; SKIP_NUL drops it.
        if (st->via_iconvstr && !(st->flags & SKIP_NUL))
            return next_step::stop;
        if (!st->via_iconvstr)
            b.set_one(0);
        return next_step::write;
    }
    if (inc == NO_CHAR_INC)
        return next_step::skip;
    return map_character(st, r, inc, start, len, b) ? next_step::write : next_step::stop;
}

// The character's batch is written: its bytes are consumed, and the raw record, which
// belonged to it, is emptied.
inline void commit_character(generic_iconv_state *st, cursor &c, size_t len) {
    st->_errno = 0;
    st->raw_len = 0;
    c.consume(len);
}

// Who enters convert: a caller of the module, or a module's fast path with characters it
// did not take, all of the caller's input or a window of it.
enum class entry { call, hand_over, window };

// What the steps of one call take from the state, once.
struct step_modes {
    bool compose;         // characters are read through a composition table
    bool lookahead_flags; // hex escapes are looked for at every character
    entry from;
};

// One step at the input pointer: a hex escape that the look-ahead finds or writes out, or one
// character read, mapped and written whole. False when the call ends in front of it.
bool convert_step(generic_iconv_state *st, const call_ops &r, cursor &c,
                  reader_checkpoint &checkpoint, const step_modes &modes, const string_end &end) {
    const unsigned char *const start = c.in;
    checkpoint.save();

    if (modes.lookahead_flags || st->restore_len != 0) {
        const after_input after = modes.from == entry::window ? after_input::window
                                  : end.hides_nul()           ? after_input::nul
                                                              : after_input::more;
        const lookahead l = restore_hex(st, r, c, checkpoint, after);
        if (l != lookahead::none)
            return l != lookahead::stop;
    }

    uint32_t inc = NO_CHAR_INC;
    size_t len;
    const read_result m = read_character(st, r, c, checkpoint, modes.compose, &inc, &len);
    if (m != read_result::character)
        return m == read_result::progress;

    inc_batch b;
    const next_step step = map_read(st, r, inc, start, len, c.in_left, b);
    if (step == next_step::stop)
        return false;
    if (step == next_step::skip) {
        // The raw record that shift functions left stays for the next character.
        c.consume(len);
        return true;
    }

    write_incs(st, r, b.incs, b.count, c);
    if (st->_errno == E2BIG)
        return false;
    commit_character(st, c, len);
    return true;
}

size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft, entry from) {
    generic_iconv_begin_call(st);
    cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft,
             reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
    string_end end(st);
    end.bound(c);
    const step_modes modes{st->comp_table != nullptr && st->comp_mode == 0,
                           (st->flags & RESTORE_FLAGS) != 0, from};
    const call_ops r(st);
    reader_checkpoint checkpoint(st, r);
    // Whether characters may take the ordinary loop: not while a flag or the pair asks
    // for a step of its own on every character, nor for a fast path's hand-over, whose first
    // character is one the fast path could not take and the loop would read only to give back.
    const bool ordinary = from == entry::call && !modes.lookahead_flags && !modes.compose &&
                          !r.expand && st->from_enc != st->to_enc && st->direct_conv == nullptr;

    while ((c.in_left != 0 || end.at_nul(c)) && c.out_left != 0) {
        if (end.at_nul(c)) {
            // The NUL ends the string, or SKIP_NUL drops it.
            if (!(st->flags & SKIP_NUL))
                break;
            st->raw_len = 0;
            end.skip_nul(c);
            continue;
        }
        if (ordinary) {
            convert_ordinary(st, r, c);
            if (c.in_left == 0 || c.out_left == 0)
                continue;
        }
        if (!convert_step(st, r, c, checkpoint, modes, end))
            break;
    }
    end.unbound(c);

    *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
    *inbytesleft = c.in_left;
    *outbuf = reinterpret_cast<char *>(c.out);
    *outbytesleft = c.out_left;

    if (st->_errno != 0) {
        checkpoint.restore();
        return fail(st);
    }
    return generic_iconv_end_call(st, inbuf, inbytesleft, c.out_left);
}

} // namespace

// ---- A module's fast path -------------------------------------------------------------

void generic_iconv_begin_call(generic_iconv_state *st) {
    generic_iconv_plan_of(st);
    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;
}

size_t generic_iconv_hand_over(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                               char **outbuf, size_t *outbytesleft, bool window) {
    const size_t counted = st->non_id_count;
    const size_t r = convert(st, inbuf, inbytesleft, outbuf, outbytesleft,
                             window ? entry::window : entry::hand_over);
    st->non_id_count += counted;
    return r == static_cast<size_t>(-1) ? r : st->non_id_count;
}

// A character taken is done with as far as the reader's record goes, as after one the
// engine writes.
void generic_iconv_characters_taken(generic_iconv_state *st) {
    st->raw_len = 0;
}

size_t generic_iconv_map_one(generic_iconv_state *st, const unsigned char *in, size_t in_left,
                             size_t max_incs, inc_batch &b) {
    const call_ops r(st);
    reader_checkpoint checkpoint(st, r);
    checkpoint.save();
    const size_t counted = st->non_id_count;
    uint32_t inc = NO_CHAR_INC;
    const int n = r.read(st, in, in_left, &inc);
    size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    if (map_read(st, r, inc, in, len, in_left, b) != next_step::write || b.count > max_incs) {
        // An error that ends the loop's call here stays (an illegal character that no flag
        // handles, a form that the end of the input cuts off); the engine takes anything else.
        if (st->_errno != EILSEQ && st->_errno != EINVAL)
            st->_errno = 0;
        st->non_id_count = counted;
        checkpoint.restore();
        return 0;
    }
    st->_errno = 0;
    st->raw_len = 0;
    return len;
}

bool generic_iconv_map_non_identical(generic_iconv_state *st, const unsigned char *start,
                                     size_t len, uint32_t ucs4, size_t max_incs, inc_batch &b) {
    const size_t counted = st->non_id_count;
    handle_non_identical(st, start, len, &ucs4, UCS4_VALUE_LEN, b);
    if (b.count > max_incs) {
        st->non_id_count = counted;
        return false;
    }
    return true;
}

bool generic_iconv_map_illegal(generic_iconv_state *st, const unsigned char *start, size_t len,
                               size_t max_incs, inc_batch &b) {
    if (!handle_illegal(st, start, len, b)) {
        st->_errno = EILSEQ;
        return false;
    }
    return b.count <= max_incs;
}

void generic_iconv_no_room(generic_iconv_state *st) {
    st->_errno = E2BIG;
}

size_t generic_iconv_fail_call(generic_iconv_state *st) {
    return fail(st);
}

size_t generic_iconv_end_call(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                              size_t out_left) {
    if (*inbytesleft != 0 && out_left == 0) {
        cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft, nullptr, 0};
        if (!string_rest_writes_nothing(st, c)) {
            st->_errno = E2BIG;
            return fail(st);
        }
        *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
        *inbytesleft = c.in_left;
    }
    st->_errno = 0;
    errno = 0;
    return st->non_id_count;
}

// ---- Exported entry points -----------------------------------------------------------

extern "C" {

GI_EXPORT int _generic_iconv_open(generic_iconv_state *st) {
    assert(st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL);
    assert(!st->from_wchar || !st->to_wchar);
    // clang-format off
    assert(st->from_wchar? (NULL != st->from_enc->read_wchar): 1);
    assert(st->to_wchar? (NULL != st->to_enc->output_wchar): 1);
    // clang-format on

    int success = 1;
    if (st->from_enc->init_udata)
        success = st->from_enc->init_udata(&st->from_enc_udata) > 0;
    if (success && st->to_enc->init_udata)
        success = st->to_enc->init_udata(&st->to_enc_udata) > 0;

    // The plug-in is optional: without it transliteration falls back to the
    // replacement character.
    st->translit_handle = dlopen(TRANSLIT_PLUGIN_PATH, RTLD_LAZY);
    if (st->translit_handle)
        st->translit_func =
            reinterpret_cast<translit_fn>(dlsym(st->translit_handle, TRANSLIT_SYMBOL));
    generic_iconv_plan_of(st);
    return success;
}

GI_EXPORT void _generic_iconv_close(generic_iconv_state *st) {
    free(st->from_enc_udata);
    st->from_enc_udata = nullptr;
    free(st->to_enc_udata);
    st->to_enc_udata = nullptr;
    if (st->translit_handle)
        dlclose(st->translit_handle);
}

GI_EXPORT size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                char **outbuf, size_t *outbytesleft) {
    if (st == nullptr) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (inbuf == nullptr || *inbuf == nullptr)
        return generic_iconv_reset(st, outbuf, outbytesleft);
    return convert(st, inbuf, inbytesleft, outbuf, outbytesleft, entry::call);
}

} // extern "C"
