// What the flags make of a character that the fast path does not take: read from the
// conversion's plan once per call where it is the same for every such character (a discard,
// the replacement character, a hex escape in one-byte letters), and asked of the engine per
// character otherwise. The loops see it through mapper (uncoded, illegal, known_illegal)
// and the mapping it gives them.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "encodings/ISO2022-KR_mapping.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/variant.h"
#include "modules/utf8_to_iso2022kr_fast/utf8_forms.h"

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
namespace {

// The hex escape's letters as bytes where iso2022kr_put_inc writes each as one byte (ASCII
// behind SI): true, with them in bytes.
bool one_byte_letters(const hex_alphabet &a, hex_byte_alphabet &bytes) {
    bool one_byte = true;
    for (size_t i = 0; i < HEX_PREFIX_CHARS; ++i) {
        one_byte &= iso2022kr_one_byte(a.prefix[i]);
        bytes.prefix[i] = static_cast<unsigned char>(a.prefix[i]);
    }
    for (size_t d = 0; d < 16; ++d) {
        one_byte &= iso2022kr_one_byte(a.digits[d]);
        bytes.digits[d] = static_cast<unsigned char>(a.digits[d]);
    }
    return one_byte;
}

// What the flags make of a character: a batch of incs, or its hex escape in one-byte letters;
// neither where the engine takes the character.
struct mapping {
    const inc_batch *batch;
    const hex_byte_alphabet *letters;

    bool none() const { return batch == nullptr && letters == nullptr; }
};

// What the flags make of every character of one kind (without a code, or illegal input),
// where the engine can say that once: the same batch for each (a discard, the replacement
// character), or its hex escape in letters converted once, each one byte of the output.
class mapping_plan {
  public:
    // Learns the plan from the engine's outcome for such characters, once per call.
    void learn(const generic_iconv_outcome &o) {
        if (way_ != way::not_yet)
            return;
        if (o.way == generic_iconv_way::nothing || o.way == generic_iconv_way::fixed) {
            batch_.count = o.way == generic_iconv_way::fixed ? o.count : 0;
            std::copy(o.incs, o.incs + batch_.count, batch_.incs);
            way_ = way::fixed;
        } else if (o.way == generic_iconv_way::hex && one_byte_letters(o.letters, letters_)) {
            way_ = way::hex;
        } else {
            way_ = way::per_character;
        }
    }
    // What each such character becomes under the plan: the plan's own batch, or its escape
    // in the plan's letters; neither where the engine maps each one itself.
    mapping mapping_of() const {
        return {way_ == way::fixed ? &batch_ : nullptr, way_ == way::hex ? &letters_ : nullptr};
    }

  private:
    enum class way : unsigned char { not_yet, fixed, hex, per_character };
    way way_ = way::not_yet;
    inc_batch batch_;
    hex_byte_alphabet letters_;
};

// The conversion's state as the mapping steps need it, with the plans for characters
// without a code and for illegal input. They are asked of the engine at the first such
// character of a call, so that each one after it costs the writing of its incs and not a
// step of the engine's.
class mapper {
  public:
    explicit mapper(generic_iconv_state *state) : st(state) {}

    generic_iconv_state *const st;

    // What the form f at in, without a code, becomes (the plan's own batch or its escape in
    // the plan's letters, or b), counted; neither where it holds more than max_incs incs
    // (letters), and the engine then takes the character.
    mapping uncoded(const unsigned char *in, const uncoded_form &f, size_t max_incs, inc_batch &b) {
        const mapping to = uncoded_plan();
        if (to.none())
            return {generic_iconv_map_non_identical(st, in, f.len, f.value, max_incs, b) ? &b
                                                                                         : nullptr,
                    nullptr};
        if (incs_of(to, f.len) > max_incs)
            return {nullptr, nullptr};
        generic_iconv_count_non_identical(st, f.len);
        return to;
    }

    // What the illegal input at in (len bytes, as the reader takes them) becomes (the plan's
    // own batch or its escape in the plan's letters, or b); neither where no flag handles it
    // (st->_errno is then EILSEQ) or it holds more than max_incs incs (letters).
    mapping illegal(const unsigned char *in, size_t len, size_t max_incs, inc_batch &b) {
        const mapping to = illegal_plan();
        if (to.none())
            return {generic_iconv_map_illegal(st, in, len, max_incs, b) ? &b : nullptr, nullptr};
        return incs_of(to, len) <= max_incs ? to : mapping{nullptr, nullptr};
    }

    // What all illegal input becomes, once illegal has found that the flags make the same of
    // each or its escape; else neither.
    mapping known_illegal() const { return illegal_.mapping_of(); }

    // What the flags make of every character without a code (of all illegal input): the
    // same batch or its escape; neither where the engine maps each one. Learnt at the first
    // call; counts nothing.
    mapping uncoded_plan() {
        non_identical_.learn(st->plan.non_identical);
        return non_identical_.mapping_of();
    }
    mapping illegal_plan() {
        illegal_.learn(st->plan.illegal);
        return illegal_.mapping_of();
    }

  private:
    // The incs (the letters, each one byte) that to makes of a character of len bytes.
    size_t incs_of(const mapping &to, size_t len) const {
        return to.batch != nullptr ? to.batch->count : to.letters->letters_for(st, len);
    }

    mapping_plan non_identical_;
    mapping_plan illegal_;
};

} // namespace
} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT
