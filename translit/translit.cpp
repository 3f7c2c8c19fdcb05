// The transliteration plug-in. The conversion engine calls transliterate for a character
// that its target cannot write; the answer is text that KS X 1001 (or ASCII) can write:
//
//   - a Hangul syllable that KS X 1001 lacks becomes its composition sequence (KS X 1001
//     clause 4.3): the filler, then the initial, medial and final consonant as
//     compatibility jamo, with the filler for a missing final. A reader that composes the
//     sequence gets the syllable back;
//   - a conjoining or halfwidth jamo becomes its compatibility jamo;
//   - a Latin, Greek or Cyrillic letter becomes its base letter or letters; punctuation
//     and signs become their nearest KS X 1001 or ASCII form (translit_tbl).
//
// A character that KS X 1001 encodes is refused, including the 2350 syllables that it has:
// the engine never asks for them, and the character itself is better than any
// transliteration. Everything is read from constant tables; nothing is kept between calls.
#include "generic_iconv/generic_iconv.h"
#include "translit/translit_tables.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) int
transliterate(uint32_t *out, size_t *out_len, const uint32_t *in, size_t in_len);

static_assert(std::is_same_v<decltype(&transliterate), translit_fn>);

namespace {

// UCS-4 values that the engine's output area holds.
constexpr size_t OUT_CAPACITY = 8;
constexpr size_t COMPOSITION_LEN = 4;
static_assert(COMPOSITION_LEN <= OUT_CAPACITY && ENTRY_TEXT_MAX <= OUT_CAPACITY);

bool ksx1001_has_syllable(uint32_t syllable) {
    const uint32_t index = syllable - SYLLABLE_FIRST;
    return (ksx1001_syllable_bits[index / 8] >> (index % 8)) & 1;
}

void write_composition(uint32_t *out, uint32_t syllable) {
    const uint32_t index = syllable - SYLLABLE_FIRST;
    out[0] = HANGUL_FILLER;
    out[1] = lead_jamo[index / (VOWEL_COUNT * TAIL_COUNT)];
    out[2] = vowel_jamo[index / TAIL_COUNT % VOWEL_COUNT];
    out[3] = tail_jamo[index % TAIL_COUNT];
}

// The entry for ucs4 through the table's index. A value beyond the index reads the empty
// row through a conditional move rather than a branch: such values (emoji, say) come as
// randomly as the text.
const translit_entry *find_entry(uint32_t ucs4) {
    const uint32_t block = ucs4 < TRANSLIT_INDEX_LIMIT ? ucs4 >> TRANSLIT_BLOCK_BITS : 0;
    const uint16_t slot = translit_slots[translit_block[block]][ucs4 % TRANSLIT_BLOCK_SIZE];
    return slot != 0 ? translit_tbl + (slot - 1) : nullptr;
}

} // namespace

int transliterate(uint32_t *out, size_t *out_len, const uint32_t *in, size_t in_len) {
    // One character, as the engine hands it over; a sequence has no reading here.
    if (in_len != sizeof(uint32_t)) {
        return 0;
    }
    const uint32_t ucs4 = in[0];

    if (ucs4 >= SYLLABLE_FIRST && ucs4 <= SYLLABLE_LAST) {
        if (ksx1001_has_syllable(ucs4)) {
            return 0;
        }
        write_composition(out, ucs4);
        *out_len = COMPOSITION_LEN * sizeof(uint32_t);
        return 1;
    }

    const translit_entry *entry = find_entry(ucs4);
    if (entry == nullptr) {
        return 0;
    }
    // Every slot of the entry, whatever its length (the area holds eight values): no branch
    // on the length, which is as random as the text.
    for (size_t i = 0; i < ENTRY_TEXT_MAX; ++i)
        out[i] = entry->text[i];
    *out_len = entry->text_len * sizeof(uint32_t);
    return 1;
}
