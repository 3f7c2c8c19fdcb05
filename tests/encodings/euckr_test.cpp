// The EUC-KR encoding: the reader with every class of illegal input, the writer, the wide
// forms, the descriptor, and whole conversions through the engine.
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"

#include "double_byte_cases.h"

#include <gtest/gtest.h>

namespace {

using namespace double_byte_test;

// Runs tables of EUC-KR cases through the shared runners, which take the descriptor, so each
// operation is reached the way the engine reaches it. The reader table lists results read by read:
// 1 with EILSEQ skips a single byte, so B0 41 gives an error for B0 and then 0x41 as a character,
// while 0 with EINVAL consumes nothing and ends the case. Writer and wide tables cover the inc on
// its own, and the engine tables add the mapping to and from UTF-8.
const ReadCase read_cases[] = {
    {"ascii, NUL and DEL", {0x41, 0x00, 0x7F}, {{1, 0, 0x41}, {1, 0, 0x00}, {1, 0, 0x7F}}},
    {"the lowest, a Hangul and the highest code",
     {0xA1, 0xA1, 0xB0, 0xA1, 0xFE, 0xFE},
     {{2, 0, 0xA1A1}, {2, 0, 0xB0A1}, {2, 0, 0xFEFE}}},
    {"a user-defined code", {0xC9, 0xA1}, {{2, 0, 0xC9A1}}},
    // Read as a code: its mapping has no value, and the engine reports its two bytes.
    {"a pair without a character", {0xA2, 0xE8}, {{2, 0, 0xA2E8}}},
    {"bytes that start no code: 80, 9F, A0, FF",
     {0x80, 0x9F, 0xA0, 0xFF, 0x41},
     {{1, EILSEQ, UNTOUCHED},
      {1, EILSEQ, UNTOUCHED},
      {1, EILSEQ, UNTOUCHED},
      {1, EILSEQ, UNTOUCHED},
      {1, 0, 0x41}}},
    {"a CP949 code is a byte that starts none, then ascii",
     {0x81, 0x41},
     {{1, EILSEQ, UNTOUCHED}, {1, 0, 0x41}}},
    // The byte that breaks a pair is read again as what it is.
    {"a lead, then ascii", {0xB0, 0x41}, {{1, EILSEQ, UNTOUCHED}, {1, 0, 0x41}}},
    {"a lead, then NUL", {0xB0, 0x00}, {{1, EILSEQ, UNTOUCHED}, {1, 0, 0x00}}},
    {"a lead, then A0, then a code",
     {0xB0, 0xA0, 0xB0, 0xA1},
     {{1, EILSEQ, UNTOUCHED}, {1, EILSEQ, UNTOUCHED}, {2, 0, 0xB0A1}}},
    {"a lead, then FF", {0xB0, 0xFF}, {{1, EILSEQ, UNTOUCHED}, {1, EILSEQ, UNTOUCHED}}},
    {"a lead at the end", {0xB0}, {{0, EINVAL, UNTOUCHED}}},
    {"a code, then a lead at the end",
     {0xB0, 0xA1, 0xFE},
     {{2, 0, 0xB0A1}, {0, EINVAL, UNTOUCHED}}},
};

TEST(EucKrReader, ReadsEachClassOfInput) {
    for (const ReadCase &c : read_cases)
        run_reads(euckr_desc, c);
}

// 0x1B0A1 has the valid code B0A1 in its low 16 bits, so a writer that looked only at those would
// wrongly accept it. 0x8141 is refused for its lead and 0xB0A0 for its trail, one below A1.
const WriteCase write_cases[] = {
    {0x41, {0x41}},
    {0x00, {0x00}},
    {0xB0A1, {0xB0, 0xA1}},
    {0xA1A1, {0xA1, 0xA1}},
    {0xFEFE, {0xFE, 0xFE}},
    // No codes: nothing written, no error.
    {0x80, {}},
    {0xFF, {}},
    {0xA0A1, {}},
    {0xB0A0, {}},
    {0x8141, {}},
    {0x2121, {}},
    {0x1B0A1, {}},
    {NO_CHAR_INC, {}},
};

TEST(EucKrWriter, WritesAllOrNothing) {
    for (const WriteCase &c : write_cases)
        run_write(euckr_desc, c);
}

// 0x41000000 holds the bytes of 0x41 in reverse order and must be refused. 0xB041 has a valid lead
// with an ASCII trail, which is no code either.
const WideCase wide_cases[] = {
    {0x41, true},     {0x00, true},        {0xB0A1, true},       {0xFEFE, true},
    {0x80, false},    {0xA0A1, false},     {0xB041, false},      {0x8141, false},
    {0x1B0A1, false}, {0x41000000, false}, {NO_CHAR_INC, false},
};

TEST(EucKrWide, ReadsAndWritesTheIncAsOneWideCharacter) {
    for (const WideCase &c : wide_cases)
        run_wide(euckr_desc, c);
}

// The runners go through the descriptor's slots, so this comparison by address is what ties the
// slots to the named EUC-KR functions.
TEST(EucKrDescriptor, BindsTheEucKrOperations) {
    expect_common_slots(euckr_desc);
    EXPECT_EQ(euckr_desc.read_char, &read_euckr_char);
    EXPECT_EQ(euckr_desc.read_wchar, &read_euckr_wchar);
    EXPECT_EQ(euckr_desc.output_char, &output_euckr_char);
    EXPECT_EQ(euckr_desc.output_wchar, &output_euckr_wchar);
    EXPECT_EQ(euckr_desc.inc_to_ucs4, &euckr_inc_to_ucs4);
    EXPECT_EQ(euckr_desc.ucs4_to_inc, &ucs4_to_euckr_inc);
}

// Several literals are split because a hex escape takes every hex digit that follows: "\xA1B"
// would be one escape, not A1 and the letter B. On failure the consumed count stops in front of
// the offending bytes, 1 for A2 E8 after "A".
const EngineCase from_euckr_cases[] = {
    {"text",
     "A\xB0\xA1"
     "B",
     0,
     "A\xEA\xB0\x80"
     "B",
     0, 0, 4},
    {"a pair without a character",
     "A\xA2\xE8"
     "B",
     0, "A", FAILED, EILSEQ, 1},
    {"a pair without a character, escaped whole",
     "A\xA2\xE8"
     "B",
     ILLEGAL_REPLACE_HEX, "AIL--A2IL--E8B", 0, 0, 4},
    {"a broken pair: the lead alone is escaped",
     "\xB0"
     "A",
     ILLEGAL_REPLACE_HEX, "IL--B0A", 0, 0, 2},
    {"a byte that starts no code, dropped",
     "A\x80"
     "B",
     ILLEGAL_DISCARD, "AB", 0, 0, 3},
    {"a lead at the end", "A\xB0", 0, "A", FAILED, EINVAL, 1},
    {"the Hangul filler alone", "\xA4\xD4", 0, "\xE3\x85\xA4", 0, 0, 2},
    {"a user-defined code", "\xC9\xA1", 0, "\xEF\x9C\x80", 0, 0, 2},
};

// The result counts the input bytes that were replaced, not the characters: the syllable EA B0 82
// gives 3 and C2 80 gives 2. Hex replacement escapes the UTF-8 input bytes one by one.
const EngineCase to_euckr_cases[] = {
    {"text", "A\xEA\xB0\x80", 0, "A\xB0\xA1", 0, 0, 4},
    {"a syllable outside KS X 1001", "\xEA\xB0\x82", 0, "?", 3, 0, 3},
    {"the won sign", "\xE2\x82\xA9", NON_ID_REPLACE_HEX, "NI--E2NI--82NI--A9", 3, 0, 3},
    {"a C1 control", "\xC2\x80", 0, "?", 2, 0, 2},
    {"the Hangul filler", "\xE3\x85\xA4", 0, "\xA4\xD4", 0, 0, 3},
};

TEST(EucKrThroughTheEngine, ConvertsToAndFromUtf8) {
    for (const EngineCase &c : from_euckr_cases)
        run_engine(euckr_desc, utf8_desc, c);
    for (const EngineCase &c : to_euckr_cases)
        run_engine(utf8_desc, euckr_desc, c);
}

} // namespace
