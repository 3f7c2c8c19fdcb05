// Hex restoration: the look-ahead that finds IL--XX and NI--XX escapes in the input and
// writes the byte each spells, matched over the characters carried from the call before
// followed by this call's input.
#include "generic_iconv/engine_internal.h"

#include <algorithm>
#include <cassert>
#include <cerrno>

using namespace generic_iconv_engine;

namespace {

// A hex escape unit: the four characters of a prefix, then two digits. The length is fixed;
// the descriptors' prefix lengths are not read.
constexpr size_t HEX_UNIT_LEN = HEX_CHARS_PER_BYTE; // one unit per byte

// The prefix a unit starting with inc is matched against, or null.
const uint32_t *restore_prefix(const generic_iconv_state *st, uint32_t inc) {
    const encoding_desc *from = st->from_enc;
    if ((st->flags & NON_ID_RESTORE_HEX) && inc == from->non_id_prefix[0])
        return from->non_id_prefix;
    if ((st->flags & ILLEGAL_RESTORE_HEX) && inc == from->illegal_prefix[0])
        return from->illegal_prefix;
    return nullptr;
}

bool fits_unit(const generic_iconv_state *st, const uint32_t *prefix, size_t pos, uint32_t inc) {
    return pos < HEX_PREFIX_CHARS ? inc == prefix[pos] : st->from_enc->hex_to_int(inc) != -1;
}

// Whether the n values carried from the previous call still begin a unit. They were
// matched against the prefix that their first value chose then; once that value has gone
// out as a character of its own, or the flags have changed, the rest must fit the prefix
// their new first value chooses.
bool carried_fit_unit(const generic_iconv_state *st, const uint32_t *carried, size_t n,
                      const uint32_t *prefix) {
    bool fits = n == 0 || prefix != nullptr;
    for (size_t i = 0; fits && i < n; ++i)
        fits = fits_unit(st, prefix, i, carried[i]);
    return fits;
}

// Writes the byte that a whole unit stands for straight to the output.
void toDecml(generic_iconv_state *st, const uint32_t *unit, cursor &c) {
    const int i0 = st->from_enc->hex_to_int(unit[HEX_PREFIX_CHARS]);
    const int i1 = st->from_enc->hex_to_int(unit[HEX_PREFIX_CHARS + 1]);
    assert(i0 != -1 && i1 != -1);
    *c.out++ = static_cast<unsigned char>(i0 * 16 + i1);
    --c.out_left;
    st->hex_restored = 1;
}

// The values carried from the previous call, as the look-ahead examines them: those in front
// of text have turned out to be characters of their own, the others are matched on, followed
// by this call's input. The characters go out together once the look-ahead has decided on
// the rest, so that an output too small for all of them gets none.
class carried_values {
  public:
    explicit carried_values(const generic_iconv_state *st) : len_(st->restore_len) {
        std::copy_n(st->restore_buf, len_, vals_);
    }

    // The values from text on, and room behind them for the unit's other characters.
    uint32_t *unit() { return vals_ + text_; }
    size_t matched() const { return len_ - text_; }
    // The first value matched on is a character of its own.
    void drop_first() { ++text_; }

    // Writes the characters in front of text as one batch and keeps the first keep values
    // from text on as the state's held values. False on E2BIG, with nothing written and the
    // state's held values as they were.
    bool settle(generic_iconv_state *st, const call_ops &r, cursor &c, size_t keep) {
        size_t n = text_;
        if (n != 0 && !flush_held(st, r, vals_, n, c))
            return false;
        std::copy_n(vals_ + text_, keep, st->restore_buf);
        st->restore_len = keep;
        return true;
    }

  private:
    uint32_t vals_[2 * HEX_UNIT_LEN];
    size_t len_;
    size_t text_ = 0;
};

// How far the input goes on with a unit of which unit holds the first values.
struct unit_match {
    enum kind {
        fits,   // a whole unit, or a unit's start up to the end of the input
        broken, // a value or read that is no part of a unit
        cut,    // the input ends inside a character the unit goes on with (EINVAL)
    } how;
    size_t matched;         // the unit's values in unit
    const unsigned char *p; // where the reads stopped
    size_t left;
};

// Reads the input at c after the carried values of unit, taking each character that goes on
// with the unit into it.
unit_match match_unit(generic_iconv_state *st, const call_ops &r, const cursor &c, uint32_t *unit,
                      size_t carried) {
    const uint32_t *prefix = carried ? restore_prefix(st, unit[0]) : nullptr;
    unit_match m{carried_fit_unit(st, unit, carried, prefix) ? unit_match::fits
                                                             : unit_match::broken,
                 carried, c.in, c.in_left};
    while (m.how == unit_match::fits && m.matched < HEX_UNIT_LEN && m.left != 0) {
        uint32_t inc = NO_CHAR_INC;
        const int n = r.read(st, m.p, m.left, &inc);
        if (st->_errno == EINVAL && !st->via_iconvstr && m.matched != 0)
            return {unit_match::cut, m.matched, m.p, m.left};
        if (st->_errno != 0 || n <= 0)
            return {unit_match::broken, m.matched, m.p, m.left};
        m.p += n;
        m.left -= static_cast<size_t>(n);
        // Shift functions alone: within one call a reader takes them together with the
        // character after them, so they are no break in a unit.
        if (inc == NO_CHAR_INC)
            continue;
        if (m.matched == 0)
            prefix = restore_prefix(st, inc);
        if (prefix == nullptr || !fits_unit(st, prefix, m.matched, inc))
            return {unit_match::broken, m.matched, m.p, m.left};
        unit[m.matched++] = inc;
        // A character taken into a unit is done with as far as the reader's record goes, as
        // after any character: it goes out in the restored byte or as text. What the record
        // carries on is what shift functions leave there.
        st->raw_len = 0;
    }
    return m;
}

// Looks for a hex escape unit at the input pointer. The units are matched over the values
// carried from the previous call followed by this call's input, so that every position
// is examined exactly as when the whole text comes in one call: when a match fails, the
// first value is a character of its own and matching starts again at the next one.
class hex_lookahead {
  public:
    hex_lookahead(generic_iconv_state *st, const call_ops &r, cursor &c,
                  reader_checkpoint &checkpoint, after_input after)
        : st_(st), r_(r), c_(c), checkpoint_(checkpoint), after_(after), held_(st) {}

    lookahead run() {
        for (;;) {
            const size_t carried = held_.matched();
            const unit_match m = match_unit(st_, r_, c_, held_.unit(), carried);
            if (m.how == unit_match::cut)
                return at_cut(m, carried);
            if (m.how == unit_match::fits &&
                (m.matched == HEX_UNIT_LEN || after_ != after_input::nul))
                return at_fit(m, carried);
            // No unit here: undo what the look-ahead's reads did.
            checkpoint_.restore();
            st_->_errno = 0;
            if (held_.matched() == 0)
                break;
            held_.drop_first();
        }
        if (!held_.settle(st_, r_, c_, 0))
            return lookahead::stop;
        return c_.out_left == 0 ? lookahead::progress : lookahead::none;
    }

  private:
    // The end of a fast path's window inside a unit: the call stops in front of it, with
    // the characters in front written (or E2BIG, when they do not fit).
    lookahead stop_in_front(size_t carried) {
        checkpoint_.restore();
        held_.settle(st_, r_, c_, carried);
        return lookahead::stop;
    }

    // The input ends inside a character that the unit goes on with.
    lookahead at_cut(const unit_match &m, size_t carried) {
        st_->_errno = 0;
        if (after_ == after_input::window)
            return stop_in_front(carried);
        // Hold what matched, and stop in front of the character as for any cut one, so that
        // the caller offers it again with the rest.
        if (!held_.settle(st_, r_, c_, m.matched))
            return lookahead::stop;
        c_.in = m.p;
        c_.in_left = m.left;
        checkpoint_.save();
        st_->_errno = EINVAL;
        return lookahead::stop;
    }

    // A whole unit, or a unit's start up to the end of the input that is not a string's.
    lookahead at_fit(const unit_match &m, size_t carried) {
        if (m.matched == HEX_UNIT_LEN) {
            // The characters in front of the unit first; its byte where room is left.
            if (!held_.settle(st_, r_, c_, carried))
                return lookahead::stop;
            if (c_.out_left == 0) {
                checkpoint_.restore();
                return lookahead::progress;
            }
            c_.in = m.p;
            c_.in_left = m.left;
            toDecml(st_, held_.unit(), c_);
            st_->restore_len = 0;
            st_->raw_len = 0;
            return lookahead::progress;
        }
        assert(m.left == 0);
        if (after_ == after_input::window && m.matched != 0)
            return stop_in_front(carried);
        if (!held_.settle(st_, r_, c_, m.matched))
            return lookahead::stop;
        c_.in = m.p;
        c_.in_left = m.left;
        return lookahead::held;
    }

    generic_iconv_state *st_;
    const call_ops &r_;
    cursor &c_;
    reader_checkpoint &checkpoint_;
    after_input after_;
    carried_values held_;
};

} // namespace

lookahead generic_iconv_engine::restore_hex(generic_iconv_state *st, const call_ops &r, cursor &c,
                                            reader_checkpoint &checkpoint, after_input after) {
    return hex_lookahead(st, r, c, checkpoint, after).run();
}
