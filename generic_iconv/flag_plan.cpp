// What the behaviour flags make of illegal input and of characters the target has no code
// for: worked out once into the conversion's plan, and applied by one writer that the
// engine's loop and the modules' fast paths share.
#include "generic_iconv/engine_internal.h"
#include "generic_iconv/generic_iconv.h"

#include <cassert>

using namespace generic_iconv_engine;

namespace {

constexpr const char HEX_DIGITS[] = "0123456789ABCDEF";

// One UCS-4 value through the target's ucs4_to_inc, for values every target represents:
// the ASCII of hex escapes and the target's own replacement character (U+FFFD or '?').
uint32_t representable_to_target_inc(const encoding_desc *to, uint32_t ucs4) {
    uint32_t inc = 0;
    [[maybe_unused]] int len = to->ucs4_to_inc(&inc, &ucs4, UCS4_VALUE_LEN);
    assert(len == UCS4_VALUE_LEN);
    return inc;
}

// The letters of the escapes with prefix, all converted.
void hex_alphabet_of(const encoding_desc *to, const uint32_t *prefix, hex_alphabet &a) {
    for (size_t i = 0; i < HEX_PREFIX_CHARS; ++i)
        a.prefix[i] = representable_to_target_inc(to, prefix[i]);
    for (unsigned d = 0; d < 16; ++d)
        a.digits[d] = representable_to_target_inc(to, static_cast<unsigned char>(HEX_DIGITS[d]));
}

// The target's replacement character. For illegal input it goes through the target's
// mapping; for a character without a code it is taken as the descriptor holds it.
void replacement_of(const encoding_desc *to, bool through_mapping, generic_iconv_outcome &o) {
    assert(to->non_id_char_len <= sizeof o.incs);
    o.count = to->non_id_char_len / UCS4_VALUE_LEN;
    for (size_t i = 0; i < o.count; ++i)
        o.incs[i] = through_mapping ? representable_to_target_inc(to, to->non_id_char[i])
                                    : to->non_id_char[i];
}

// Illegal input: the first of ILLEGAL_DISCARD, ILLEGAL_REPLACE_CHAR, ILLEGAL_REPLACE_HEX
// that is set decides, and without any the call stops with the error.
generic_iconv_outcome illegal_outcome(uint32_t flags, const encoding_desc *to) {
    generic_iconv_outcome o{};
    if (flags & ILLEGAL_DISCARD) {
        o.way = generic_iconv_way::nothing;
    } else if (flags & ILLEGAL_REPLACE_CHAR) {
        o.way = generic_iconv_way::fixed;
        replacement_of(to, true, o);
    } else if (flags & ILLEGAL_REPLACE_HEX) {
        o.way = generic_iconv_way::hex;
        hex_alphabet_of(to, GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX, o.letters);
    } else {
        o.way = generic_iconv_way::stop;
    }
    return o;
}

// A character the target cannot represent: the first of NON_ID_DISCARD,
// NON_ID_REPLACE_HEX, NON_ID_TRANSLITERATE (with the plug-in loaded) that applies decides,
// and the target's replacement character otherwise, which transliteration falls back to.
generic_iconv_outcome non_identical_outcome(uint32_t flags, translit_fn translit,
                                            const encoding_desc *to) {
    generic_iconv_outcome o{};
    replacement_of(to, false, o);
    if (flags & NON_ID_DISCARD) {
        o.way = generic_iconv_way::nothing;
        o.count = 0;
    } else if (flags & NON_ID_REPLACE_HEX) {
        o.way = generic_iconv_way::hex;
        hex_alphabet_of(to, GENERIC_NON_ID_UCS4_REPLACE_PREFIX, o.letters);
    } else if ((flags & NON_ID_TRANSLITERATE) && translit != nullptr) {
        o.way = generic_iconv_way::transliterate;
    } else {
        o.way = generic_iconv_way::fixed;
    }
    return o;
}

// The hex escape of the character at start in the outcome's letters.
size_t replace_with_hex_string(const generic_iconv_state *st, const hex_alphabet &a,
                               const unsigned char *start, size_t len, inc_batch &b) {
    const generic_iconv_hex::escaped e = generic_iconv_hex::escaped_bytes(st, start, len);
    // Six incs per byte: 21 bytes fill the batch; no reader yields a longer sequence.
    assert(e.n * HEX_CHARS_PER_BYTE <= INC_BATCH_CAPACITY);
    return generic_iconv_hex::write_units(
        a.prefix, [&a](unsigned d) { return a.digits[d]; }, e.bytes, e.n, b.incs);
}

// The plug-in's text for a character without a code (ucs4, ucs4_len bytes of UCS-4 values)
// into b, each value converted by the target's operation. False where the plug-in has none,
// breaks its contract (a length past the area it is given, or not a whole number of values)
// or a value has no inc: the replacement character then stands for the character.
bool transliterate(const generic_iconv_state *st, const uint32_t *ucs4, size_t ucs4_len,
                   inc_batch &b) {
    uint32_t out[8];
    size_t out_len = 0;
    if (st->translit_func(out, &out_len, ucs4, ucs4_len) == 0)
        return false;
    if (out_len > sizeof out || out_len % UCS4_VALUE_LEN != 0)
        return false;
    const size_t count = out_len / UCS4_VALUE_LEN;
    for (size_t i = 0; i < count; ++i)
        if (st->to_enc->ucs4_to_inc(&b.incs[i], &out[i], UCS4_VALUE_LEN) <= 0)
            return false;
    b.count = count;
    return true;
}

} // namespace

void generic_iconv_make_plan(generic_iconv_state *st) {
    generic_iconv_plan &p = st->plan;
    p.flags = st->flags;
    p.translit = st->translit_func;
    p.to = st->to_enc;
    p.illegal = illegal_outcome(p.flags, p.to);
    p.non_identical = non_identical_outcome(p.flags, p.translit, p.to);
}

bool generic_iconv_engine::write_outcome(const generic_iconv_state *st,
                                         const generic_iconv_outcome &o, const unsigned char *start,
                                         size_t len, const uint32_t *ucs4, size_t ucs4_len,
                                         inc_batch &b) {
    switch (o.way) {
    case generic_iconv_way::stop:
        return false;
    case generic_iconv_way::nothing:
        b.count = 0;
        return true;
    case generic_iconv_way::hex:
        b.count = replace_with_hex_string(st, o.letters, start, len, b);
        return true;
    case generic_iconv_way::transliterate:
        if (ucs4_len != 0 && transliterate(st, ucs4, ucs4_len, b))
            return true;
        break;
    case generic_iconv_way::fixed:
        break;
    }
    // One value or two: a loop, not a call to copy them.
    b.count = o.count;
    for (size_t i = 0; i < o.count; ++i)
        b.incs[i] = o.incs[i];
    return true;
}

bool generic_iconv_engine::handle_illegal(generic_iconv_state *st, const unsigned char *start,
                                          size_t len, inc_batch &b) {
    const generic_iconv_outcome &o = st->plan.illegal;
    if (o.way == generic_iconv_way::stop)
        return false;
    write_outcome(st, o, start, len, nullptr, 0, b);
    st->_errno = 0;
    return true;
}

void generic_iconv_engine::handle_non_identical(generic_iconv_state *st, const unsigned char *start,
                                                size_t len, const uint32_t *ucs4, size_t ucs4_len,
                                                inc_batch &b) {
    generic_iconv_count_non_identical(st, len);
    write_outcome(st, st->plan.non_identical, start, len, ucs4, ucs4_len, b);
}
