// The engine's own types and the steps its source files share: generic_iconv.cpp holds
// the conversion loop, hex_restore.cpp the look-ahead for hex escapes, string_end.cpp the
// end of a one-shot string, engine_hooks.cpp the steps that the ordinary road leaves off
// (composition matching, for a state set up by hand, and the direct converter, which a
// module may bind). Internal to the engine; nothing here is exported.
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace generic_iconv_engine {

constexpr size_t UCS4_BUF_CAPACITY = 8;
// A composition code stands for at most this many incs.
constexpr size_t MAX_COMP_SEQ_LEN = 4;
static_assert(MAX_COMP_SEQ_LEN == sizeof comp_entry::seq / sizeof comp_entry::seq[0]);

// The caller's input and output, moved as characters are consumed and written; copied
// back to the caller when the call ends.
struct cursor {
    const unsigned char *in;
    size_t in_left;
    unsigned char *out;
    size_t out_left;

    void consume(size_t n) {
        in += n;
        in_left -= n;
    }
};

// ---- Descriptor dispatch -------------------------------------------------------------

// The operations of one call, taken from the descriptors
// once, before the first character: the wide-character forms are chosen here, not for each
// character.
struct call_ops {
    int (*read)(generic_iconv_state *, const unsigned char *, size_t, uint32_t *);
    int (*write)(generic_iconv_state *, uint32_t, unsigned char *, size_t);
    void (*save_source)(void *);    // may be null
    void (*restore_source)(void *); // may be null
    void (*save_target)(void *);    // may be null
    void (*restore_target)(void *); // may be null
    int (*inc_to_ucs4)(uint32_t *, size_t *, uint32_t);
    int (*ucs4_to_inc)(uint32_t *, const uint32_t *, size_t);
    bool expand; // composition codes are written as their sequences

    explicit call_ops(const generic_iconv_state *st)
        : read(st->from_wchar ? st->from_enc->read_wchar : st->from_enc->read_char),
          write(st->to_wchar ? st->to_enc->output_wchar : st->to_enc->output_char),
          save_source(st->from_enc->save_udata), restore_source(st->from_enc->restore_udata),
          save_target(st->to_enc->save_udata), restore_target(st->to_enc->restore_udata),
          inc_to_ucs4(st->from_enc->inc_to_ucs4), ucs4_to_inc(st->to_enc->ucs4_to_inc),
          expand(st->comp_table != nullptr && st->comp_mode == 1) {}
};

// Where the reader stood before the character in hand: the source encoding's state and
// the reader's raw record, always saved and restored together. A reader rebuilds the
// record from what it holds, so when a character stops the call or a look-ahead gives its
// position back, the record goes back with the state: a retry must not take the failed
// attempt's bytes for context left by an earlier read.
class reader_checkpoint {
  public:
    reader_checkpoint(generic_iconv_state *st, const call_ops &r)
        : st_(st), save_(r.save_source), restore_(r.restore_source) {}

    void save() {
        if (save_)
            save_(st_->from_enc_udata);
        raw_len_ = std::min(st_->raw_len, sizeof raw_bytes_);
        if (raw_len_ != 0)
            std::memcpy(raw_bytes_, st_->raw_bytes, raw_len_);
    }
    void restore() const {
        if (restore_)
            restore_(st_->from_enc_udata);
        st_->raw_len = raw_len_;
        if (raw_len_ != 0)
            std::memcpy(st_->raw_bytes, raw_bytes_, raw_len_);
    }

  private:
    generic_iconv_state *st_;
    void (*save_)(void *);
    void (*restore_)(void *);
    size_t raw_len_ = 0;
    unsigned char raw_bytes_[sizeof generic_iconv_state::raw_bytes];
};

// ---- Steps of the loop that the hooks use --------------------------------------------

// Writes held[0] as an ordinary character and drops it from the held values. Used when
// values carried over from an earlier call turn out not to start what was being matched:
// the first of them is a character of its own, the rest are examined again.
bool write_first_held(generic_iconv_state *st, const call_ops &r, uint32_t *held, size_t &held_len,
                      cursor &c);

// Writes held source values as one batch; false on E2BIG, with the values still held.
bool flush_held(generic_iconv_state *st, const call_ops &r, const uint32_t *held, size_t &held_len,
                cursor &c);

// ---- The flags' plan (flag_plan.cpp) -------------------------------------------------

// What the outcome o makes of the character at start (len bytes of input; ucs4, ucs4_len
// bytes of UCS-4 values, for the plug-in) into b; false where it stops the call.
bool write_outcome(const generic_iconv_state *st, const generic_iconv_outcome &o,
                   const unsigned char *start, size_t len, const uint32_t *ucs4, size_t ucs4_len,
                   inc_batch &b);
// Illegal input as the plan makes it: false, _errno untouched, where no flag handles it.
bool handle_illegal(generic_iconv_state *st, const unsigned char *start, size_t len, inc_batch &b);
// A character the target cannot represent: counted by its input bytes, then made what the
// plan makes it.
void handle_non_identical(generic_iconv_state *st, const unsigned char *start, size_t len,
                          const uint32_t *ucs4, size_t ucs4_len, inc_batch &b);

// ---- Hex restoration (hex_restore.cpp) ----------------------------------------------

enum class lookahead {
    none,     // no unit at the input pointer: read the character normally
    progress, // a restored byte or a carried character was written: go to the loop test
    held,     // the input ended inside a unit: its characters are held, the input consumed
    stop,     // carried characters did not fit (E2BIG), or the input ends inside a
              // character that may go on with the unit (EINVAL, its characters held), or a
              // fast path's window ends inside the unit (no error, nothing consumed)
};

// What comes after the input a call sees, which decides on a unit that it ends inside.
enum class after_input {
    more,   // the caller's next call: the unit's characters are held
    nul,    // the NUL that ends a string: no unit goes on, what matched is text
    window, // more of the caller's input, which a fast path hands on with: stop in front
};

// Looks for a hex escape unit at the input pointer and writes what it decides: the restored
// byte, or characters carried from the call before that turn out to be text.
lookahead restore_hex(generic_iconv_state *st, const call_ops &r, cursor &c,
                      reader_checkpoint &checkpoint, after_input after);

// ---- One-shot string mode (string_end.cpp) --------------------------------------------

// A one-shot string ends at its first NUL byte, whatever count its caller gives: readers
// see only the bytes in front of it, so that no sequence reads the NUL or anything behind
// it, and a sequence that the NUL cuts off is input that ends there. The NUL itself is the
// engine's: it ends the string, or SKIP_NUL drops it and the string goes on behind it. (A
// wide-character reader has no NUL byte to look for; it yields the NUL as inc 0.)
class string_end {
  public:
    explicit string_end(const generic_iconv_state *st)
        : on_(st->via_iconvstr != 0 && st->from_wchar == 0) {}

    // Hides from c the bytes from the next NUL on.
    void bound(cursor &c) {
        if (!on_)
            return;
        const void *nul = std::memchr(c.in, 0, generic_iconv_addressable(c.in, c.in_left));
        hidden_ =
            nul == nullptr
                ? 0
                : c.in_left - static_cast<size_t>(static_cast<const unsigned char *>(nul) - c.in);
        c.in_left -= hidden_;
    }
    bool at_nul(const cursor &c) const { return c.in_left == 0 && hidden_ != 0; }
    // Whether the bytes c shows end at a NUL.
    bool hides_nul() const { return hidden_ != 0; }
    // At the NUL: steps over it and hides the bytes from the next one on.
    void skip_nul(cursor &c) {
        c.in_left = hidden_ - 1;
        ++c.in;
        hidden_ = 0;
        bound(c);
    }
    // Gives c back the bytes it hid.
    void unbound(cursor &c) {
        c.in_left += hidden_;
        hidden_ = 0;
    }

  private:
    bool on_;
    size_t hidden_ = 0;
};

// In string mode with the output full: whether the rest of the string writes nothing, c
// then moved over it.
bool string_rest_writes_nothing(generic_iconv_state *st, cursor &c);

// ---- Composition matching (engine_hooks.cpp) -----------------------------------------

// The entry of the composition table whose code is comp_inc, or null.
const comp_entry *find_comp_inc(const generic_iconv_state *st, uint32_t comp_inc);

enum class read_result {
    character, // a character read, or the read's error in st->_errno
    progress,  // values held from the previous call were written: go to the loop test
    stop,      // held values did not fit (E2BIG)
};

// Reads one character through the composition table: a listed sequence becomes its
// comp_inc; a sequence still open at the end of the input is held in comp_buf and the
// whole input consumed, with *inc left at NO_CHAR_INC. Like the hex restoration, values
// held from the previous call are matched together with this call's input.
read_result compose_read(generic_iconv_state *st, const call_ops &r, cursor &c,
                         reader_checkpoint &checkpoint, uint32_t *inc, size_t *len);

// ---- The direct converter (engine_hooks.cpp) -----------------------------------------

// Maps one character that was read without error through st->direct_conv into the batch:
// true when it gave a target inc or the character was handled as unrepresentable, false
// when the converter calls it illegal.
bool map_direct(generic_iconv_state *st, const call_ops &r, uint32_t inc,
                const unsigned char *start, size_t len, inc_batch &b);

// A held source inc, read and converted before, through st->direct_conv to one target inc.
void direct_held_inc(generic_iconv_state *st, uint32_t src, uint32_t *dst);

} // namespace generic_iconv_engine
