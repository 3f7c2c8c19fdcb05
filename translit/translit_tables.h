// The tables of the transliteration plug-in. tools/gen_translit_tables.py generates their
// contents into translit_tables.cpp from CPython's euc_kr codec and unicodedata.
#pragma once

#include <cstddef>
#include <cstdint>

// The Hangul syllable block: syllable = SYLLABLE_FIRST + (lead * VOWEL_COUNT + vowel) *
// TAIL_COUNT + tail, tail 0 meaning no final consonant.
inline constexpr uint32_t SYLLABLE_FIRST = 0xAC00;
inline constexpr uint32_t SYLLABLE_LAST = 0xD7A3;
inline constexpr size_t LEAD_COUNT = 19;
inline constexpr size_t VOWEL_COUNT = 21;
inline constexpr size_t TAIL_COUNT = 28;
inline constexpr size_t SYLLABLE_COUNT = LEAD_COUNT * VOWEL_COUNT * TAIL_COUNT;
static_assert(SYLLABLE_FIRST + SYLLABLE_COUNT - 1 == SYLLABLE_LAST);

// Stands in KS X 1001's composition sequences for the sequence's start and a missing final.
inline constexpr uint16_t HANGUL_FILLER = 0x3164;

// Bit (s % 8) of byte (s / 8) is set when KS X 1001 encodes the syllable SYLLABLE_FIRST + s.
inline constexpr size_t KSX1001_SYLLABLE_BITS_LEN = (SYLLABLE_COUNT + 7) / 8;
extern const uint8_t ksx1001_syllable_bits[KSX1001_SYLLABLE_BITS_LEN];

// The compatibility jamo of each lead, vowel and tail index; tail_jamo[0] is the filler.
extern const uint16_t lead_jamo[LEAD_COUNT];
extern const uint16_t vowel_jamo[VOWEL_COUNT];
extern const uint16_t tail_jamo[TAIL_COUNT];

// One character outside KS X 1001 and the text_len values (0 to ENTRY_TEXT_MAX) that stand
// for it, all in KS X 1001 or printable ASCII.
inline constexpr size_t ENTRY_TEXT_MAX = 3;
struct translit_entry {
    uint32_t ucs4;
    uint16_t text[ENTRY_TEXT_MAX];
    uint16_t text_len;
};

// Strictly ascending by ucs4.
extern const translit_entry translit_tbl[];
extern const size_t translit_tbl_len;

// The index of translit_tbl, for every value below TRANSLIT_INDEX_LIMIT (none above has an
// entry): translit_slots[translit_block[c >> TRANSLIT_BLOCK_BITS]][c % TRANSLIT_BLOCK_SIZE]
// is the position of c's entry plus one, 0 where c has none. Row 0 of translit_slots is
// empty, for the blocks without entries.
inline constexpr uint32_t TRANSLIT_INDEX_LIMIT = 0x20000;
inline constexpr unsigned TRANSLIT_BLOCK_BITS = 6;
inline constexpr size_t TRANSLIT_BLOCK_SIZE = size_t{1} << TRANSLIT_BLOCK_BITS;
extern const uint8_t translit_block[TRANSLIT_INDEX_LIMIT >> TRANSLIT_BLOCK_BITS];
extern const uint16_t translit_slots[][TRANSLIT_BLOCK_SIZE];
