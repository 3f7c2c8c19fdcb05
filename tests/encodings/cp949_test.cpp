// The CP949 encoding: the reader with every class of illegal input, the writer, the wide
// forms, the descriptor, and whole conversions through the engine.
#include "encodings/CP949.h"
#include "encodings/UTF-8.h"

#include "double_byte_cases.h"

#include <gtest/gtest.h>

namespace {

using namespace double_byte_test;

// Each case lists its input bytes, then one step per expected read: bytes taken, error, inc. A
// code's inc is its two bytes with the lead on top, so 81 41 gives 0x8141. A broken pair takes its
// lead alone with EILSEQ: C7 41 C7 81 A1 reads as a refused C7, the ASCII 41, another refused C7,
// then the code 81A1. A lead that ends the input takes nothing and gives EINVAL, since its trail
// may still come. On either error the inc stays UNTOUCHED.
const ReadCase read_cases[] = {
    {"ascii", {0x41, 0x00, 0x7F}, {{1, 0, 0x41}, {1, 0, 0x00}, {1, 0, 0x7F}}},
    {"the bounds of the three trail ranges",
     {0x81, 0x41, 0x81, 0x5A, 0x81, 0x61, 0x81, 0x7A, 0x81, 0x81, 0x81, 0xFE},
     {{2, 0, 0x8141},
      {2, 0, 0x815A},
      {2, 0, 0x8161},
      {2, 0, 0x817A},
      {2, 0, 0x8181},
      {2, 0, 0x81FE}}},
    {"KS X 1001 codes and the last extension lead",
     {0xA1, 0xA1, 0xFE, 0xFE, 0xC6, 0x52, 0xA1, 0x41},
     {{2, 0, 0xA1A1}, {2, 0, 0xFEFE}, {2, 0, 0xC652}, {2, 0, 0xA141}}},
    // Read as codes: their mapping has no value, and the engine reports their two bytes.
    {"pairs in range without a character",
     {0xC6, 0x53, 0xC6, 0xA0, 0xA2, 0xE8},
     {{2, 0, 0xC653}, {2, 0, 0xC6A0}, {2, 0, 0xA2E8}}},
    {"bytes that start no code: 80 and FF",
     {0x80, 0xFF, 0x41},
     {{1, EILSEQ, UNTOUCHED}, {1, EILSEQ, UNTOUCHED}, {1, 0, 0x41}}},
    // The byte that breaks a pair is read again as what it is.
    {"a lead, then a byte between the trail ranges",
     {0x81, 0x5B, 0x81, 0x60, 0x81, 0x7B, 0x81, 0x80},
     {{1, EILSEQ, UNTOUCHED},
      {1, 0, 0x5B},
      {1, EILSEQ, UNTOUCHED},
      {1, 0, 0x60},
      {1, EILSEQ, UNTOUCHED},
      {1, 0, 0x7B},
      {1, EILSEQ, UNTOUCHED},
      {1, EILSEQ, UNTOUCHED}}},
    {"a lead, then a byte below the trail ranges",
     {0x81, 0x40, 0x81, 0x00},
     {{1, EILSEQ, UNTOUCHED}, {1, 0, 0x40}, {1, EILSEQ, UNTOUCHED}, {1, 0, 0x00}}},
    {"a lead, then FF", {0x81, 0xFF}, {{1, EILSEQ, UNTOUCHED}, {1, EILSEQ, UNTOUCHED}}},
    // From lead C7 on only the KS X 1001 trail bytes follow.
    {"lead C7, then a trail of the extension's",
     {0xC7, 0x41, 0xC7, 0x81, 0xA1},
     {{1, EILSEQ, UNTOUCHED}, {1, 0, 0x41}, {1, EILSEQ, UNTOUCHED}, {2, 0, 0x81A1}}},
    // A0 is a lead of the extension: here one at the end.
    {"lead FE, then A0", {0xFE, 0xA0}, {{1, EILSEQ, UNTOUCHED}, {0, EINVAL, UNTOUCHED}}},
    {"a lead at the end", {0x81}, {{0, EINVAL, UNTOUCHED}}},
    {"a code, then a lead at the end",
     {0x81, 0x41, 0xC7},
     {{2, 0, 0x8141}, {0, EINVAL, UNTOUCHED}}},
};

TEST(Cp949Reader, ReadsEachClassOfInput) {
    for (const ReadCase &c : read_cases)
        run_reads(cp949_desc, c);
}

// An inc and the bytes it must become, where an empty list means that the writer refuses it. The
// refused values each break one rule: 0x8041 and 0xFFA1 have a lead out of range, 0x815B and
// 0x8180 a trail between the ranges, and 0xC741 an extension trail behind a lead that takes only
// A1 to FE. 0x18141 would pass as 0x8141 if the bits above the low 16 were dropped.
const WriteCase write_cases[] = {
    {0x41, {0x41}},
    {0x8141, {0x81, 0x41}},
    {0xC652, {0xC6, 0x52}},
    {0xB0A1, {0xB0, 0xA1}},
    {0xFEFE, {0xFE, 0xFE}},
    // No codes: nothing written, no error.
    {0x80, {}},
    {0x8041, {}},
    {0x815B, {}},
    {0x8180, {}},
    {0xC741, {}},
    {0xFFA1, {}},
    {0x18141, {}},
    {NO_CHAR_INC, {}},
};

TEST(Cp949Writer, WritesAllOrNothing) {
    for (const WriteCase &c : write_cases)
        run_write(cp949_desc, c);
}

// The flag tells whether the inc is a code, by the same ranges as for the byte writer.
const WideCase wide_cases[] = {
    {0x41, true},    {0x8141, true},  {0xC652, true},   {0xFEFE, true},       {0x80, false},
    {0x815B, false}, {0xC741, false}, {0x18141, false}, {NO_CHAR_INC, false},
};

TEST(Cp949Wide, ReadsAndWritesTheIncAsOneWideCharacter) {
    for (const WideCase &c : wide_cases)
        run_wide(cp949_desc, c);
}

TEST(Cp949Descriptor, BindsTheCp949Operations) {
    expect_common_slots(cp949_desc);
    EXPECT_EQ(cp949_desc.read_char, &read_cp949_char);
    EXPECT_EQ(cp949_desc.read_wchar, &read_cp949_wchar);
    EXPECT_EQ(cp949_desc.output_char, &output_cp949_char);
    EXPECT_EQ(cp949_desc.output_wchar, &output_cp949_wchar);
    // The two mappings are separate functions and not inverses: C9FA maps to U+B894, which maps
    // back to 8F4F.
    EXPECT_EQ(cp949_desc.inc_to_ucs4, &cp949_inc_to_ucs4);
    EXPECT_EQ(cp949_desc.ucs4_to_inc, &ucs4_to_cp949_inc);
}

// After the name come the input, the flags, the expected output, the result, the error and the
// input bytes taken. On failure the count stops in front of the offending character, so "A" and a
// bad pair give 1. Under the hex flag C6 53, read as a whole code, has both bytes escaped, while
// C7 41 loses only its lead and keeps the "A".
const EngineCase from_cp949_cases[] = {
    {"text", "A\x81\x41\xB0\xA1", 0, "A\xEA\xB0\x82\xEA\xB0\x80", 0, 0, 5},
    {"a pair without a character", "A\xC6\x53", 0, "A", FAILED, EILSEQ, 1},
    {"a pair without a character, escaped whole", "\xC6\x53", ILLEGAL_REPLACE_HEX, "IL--C6IL--53",
     0, 0, 2},
    {"a broken pair: the lead alone is escaped", "\xC7\x41", ILLEGAL_REPLACE_HEX, "IL--C7A", 0, 0,
     2},
    {"a lead at the end", "A\x81", 0, "A", FAILED, EINVAL, 1},
    {"a row-C9 syllable of KS X 1001's", "\xC9\xFA", 0, "\xEB\xA2\x94", 0, 0, 2},
};

// A character without a code, as the won sign here, becomes "?" even with no flags set, and the
// call succeeds with a result other than 0.
const EngineCase to_cp949_cases[] = {
    {"text", "A\xEA\xB0\x80\xEA\xB0\x82", 0, "A\xB0\xA1\x81\x41", 0, 0, 7},
    {"a row-C9 syllable takes its code in the extension", "\xEB\xA2\x94", 0, "\x8F\x4F", 0, 0, 3},
    {"a Hanja", "\xE4\xB8\x80", 0, "\xEC\xE9", 0, 0, 3},
    {"the won sign", "\xE2\x82\xA9", 0, "?", 3, 0, 3},
};

TEST(Cp949ThroughTheEngine, ConvertsToAndFromUtf8) {
    for (const EngineCase &c : from_cp949_cases)
        run_engine(cp949_desc, utf8_desc, c);
    // The descriptors swap places here: the source comes first, the target second.
    for (const EngineCase &c : to_cp949_cases)
        run_engine(utf8_desc, cp949_desc, c);
}

} // namespace
