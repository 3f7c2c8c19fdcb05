// The characters that the fast path does not take (illegal input, characters without a
// code), mapped by the engine's steps or by the plans of flag_plans.h, and what they become
// written from within the loops, which go on after them.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/utf8_to_iso2022kr_fast/flag_plans.h"
#include "modules/utf8_to_iso2022kr_fast/loop_inputs.h"
#include "modules/utf8_to_iso2022kr_fast/utf8_forms.h"

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
namespace {

// The most each inc takes (SO or SI and two bytes), after the designator.
constexpr size_t MOST_PER_INC = 3;

// The most incs of a batch that room bytes of output surely hold, where room holds at least
// one.
size_t incs_that_fit(size_t room) {
    return (room - sizeof iso2022kr::DESIGNATOR) / MOST_PER_INC;
}

// The room that surely holds a batch of count incs: incs_that_fit turned round.
size_t room_for_incs(size_t count) {
    return sizeof iso2022kr::DESIGNATOR + MOST_PER_INC * count;
}

// Writes a character's batch behind the shift functions it needs, and takes its len bytes
// of input.
[[gnu::always_inline]] inline void write_batch(span &s, iso2022kr_writer &w, const inc_batch &b,
                                               size_t len) {
    for (size_t i = 0; i < b.count; ++i)
        s.out += iso2022kr_put_inc(w, b.incs[i], s.out);
    s.in += len;
}

// Writes a character's batch as write_batch does where the output might not hold it:
// through a stage, whole or not at all. Returns false, with nothing written, where it does
// not fit.
[[gnu::noinline]] bool write_batch_staged(span &s, iso2022kr_writer &w, const inc_batch &b,
                                          size_t len) {
    // The most a batch writes, and the few bytes that a writer's last step may store past its
    // own.
    unsigned char
        stage[sizeof iso2022kr::DESIGNATOR + MOST_PER_INC * INC_BATCH_CAPACITY + MAX_BYTES_PER_INC];
    span t{s.in, s.in_end, stage, stage + sizeof stage};
    iso2022kr_writer next = w;
    write_batch(t, next, b, len);
    const size_t n = static_cast<size_t>(t.out - stage);
    if (n > static_cast<size_t>(s.out_end - s.out))
        return false;
    std::memcpy(s.out, stage, n);
    s.out += n;
    s.in = t.in;
    w = next;
    return true;
}

// Writes the hex escape of the len bytes at s.in in the one-byte letters a, behind SI where
// the output is shifted out, and takes them. False, with nothing written, where the output
// does not hold it.
bool write_escape(const generic_iconv_state *st, span &s, iso2022kr_writer &w,
                  const hex_byte_alphabet &a, size_t len) {
    iso2022kr_writer next = w;
    unsigned char si;
    const size_t shift = iso2022kr_shift_step(next, false, &si);
    const size_t room = static_cast<size_t>(s.out_end - s.out);
    const size_t n = room >= shift ? a.write(st, s.in, len, s.out + shift, room - shift) : 0;
    if (n == 0)
        return false;
    if (shift != 0)
        s.out[0] = si;
    s.out += shift + n;
    s.in += len;
    w = next;
    return true;
}

// Writes what a character of len bytes at s.in becomes (to, which holds one or the other),
// and takes it. Near the end of the output a batch goes through a stage. False, with
// nothing written, where the output does not hold it.
[[gnu::always_inline]] inline bool write_mapping(const generic_iconv_state *st, span &s,
                                                 iso2022kr_writer &w, mapping to, size_t len) {
    if (to.letters != nullptr)
        return write_escape(st, s, w, *to.letters, len);
    if (static_cast<size_t>(s.out_end - s.out) >= room_for_incs(to.batch->count)) {
        write_batch(s, w, *to.batch, len);
        return true;
    }
    return write_batch_staged(s, w, *to.batch, len);
}

// A character that the fast path does not take (illegal input, or a character without a
// code), mapped by the engine as its own loop maps it, so that the flags decide on it there,
// and what it becomes written here, the fast path going on after it; so are the bytes that
// cannot start a form right after it, which often come several together. Returns whether it
// wrote any. Writes nothing where the engine's loop would not write the first (an error, a
// form the input cuts off), in string mode, whose input the loops see only up to the NUL,
// and where the output is full: the engine then takes the character itself, except on an
// error that ends the call there (one that the engine's step leaves in st->_errno, or E2BIG
// for a batch that the output cannot hold), which ends the input the loops read.
bool write_mapped(mapper &m, span &s, iso2022kr_writer &w) {
    generic_iconv_state *const st = m.st;
    bool any = false;
    // Past an error that ends the call the loops have no input left.
    if (st->via_iconvstr || s.in == s.in_end)
        return any;
    do {
        // With the output full the engine's loop ends the call in front of the character.
        const size_t room = static_cast<size_t>(s.out_end - s.out);
        if (room == 0)
            break;
        const size_t avail = static_cast<size_t>(s.in_end - s.in);
        inc_batch b;
        // A byte that cannot start a form, and a form the reader takes whole for a value
        // without a code, go to the engine's steps for such input straight away; the engine
        // reads anything else itself (and a value in the user-defined area, whose code is
        // computed).
        size_t len = illegal_len_at(s.in, avail);
        mapping to{&b, nullptr};
        if (len != 0) {
            to = m.illegal(s.in, len, INC_BATCH_CAPACITY, b);
        } else if (const uncoded_form f = uncoded_form_at(s.in, s.in_end); f.value != 0) {
            len = f.len;
            to = m.uncoded(s.in, f, INC_BATCH_CAPACITY, b);
        } else {
            len = generic_iconv_map_one(st, s.in, avail, INC_BATCH_CAPACITY, b);
            if (len == 0)
                to.batch = nullptr;
        }
        if (to.none()) {
            // An error that ends the call (st->_errno) ends the input the loops read there.
            if (st->_errno != 0)
                s.in_end = s.in;
            break;
        }
        // What does not fit ends the call there, as in the engine's loop.
        if (!write_mapping(st, s, w, to, len)) {
            generic_iconv_no_room(st);
            s.in_end = s.in;
            break;
        }
        any = true;
    } while (s.in != s.in_end && illegal_len_at(s.in, static_cast<size_t>(s.in_end - s.in)) != 0);
    return any;
}

// The bytes at t that cannot start a form, often several in a row, each written as the
// plan for illegal input makes them (to: the same batch for each, as far as the output surely
// holds it, or each one's escape, as far as the output holds it). now: the writer's state
// after the last character.
[[gnu::always_inline]] inline void write_illegal_run(const generic_iconv_state *st, span &t,
                                                     iso2022kr_writer &now, mapping to) {
    const auto cannot_start = [&t] {
        return t.in != t.in_end && number_of_bytes_in_utf8_char[t.in[0]] < 0;
    };
    if (to.batch != nullptr) {
        const ptrdiff_t room = static_cast<ptrdiff_t>(room_for_incs(to.batch->count));
        while (cannot_start() && t.out_end - t.out >= room)
            write_batch(t, now, *to.batch, 1);
        return;
    }
    while (cannot_start()) {
        if (!write_escape(st, t, now, *to.letters, 1))
            break;
    }
}

} // namespace
} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT
