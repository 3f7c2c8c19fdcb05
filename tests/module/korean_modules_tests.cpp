// The EUC-KR, CP949 and ISO-2022-KR to EUC-KR modules through their entry points: their main
// paths, errors and flags, each case also cut in every way at every output size.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// Each table names one source and target pair, and its rows go through a single parameterised test
// that looks the module up by name, converts once with ample room and then compares the cuts of
// the same input. Rows leave their module empty, and cases_of fills it in before the suite is
// instantiated. The final test chains two modules, escaping illegal bytes on the way out and
// restoring them on the way back. The constants give characters in UTF-8, so one constant serves
// as input in one direction and as expected output in the other.
const std::string HEAD = "\x1B$)C\x0E"; // designator and SO before the first KS X 1001 code
const std::string SI = "\x0F";
const std::string GA = "\xEA\xB0\x80";          // U+AC00: EUC-KR B0A1, 7-bit 3021
const std::string TTOM = "\xEB\x98\xA0";        // U+B620: CP949 8C63 only
const std::string HIH = "\xED\x9E\xA3";         // U+D7A3: CP949 C652 only
const std::string GGAK = "\xEA\xB0\x82";        // U+AC02: CP949 8141 only
const std::string E_ACUTE = "\xC3\xA9";         // U+00E9: in neither
const std::string LEE = "\xEB\xA2\x94";         // U+B894, of row C9: EUC-KR C9FA, CP949 8F4F
const std::string FILLER = "\xE3\x85\xA4";      // U+3164: A4D4
const std::string UDA = "\xEF\x9C\x80";         // U+F700: C9A1
const std::string WON = "\xE2\x82\xA9";         // U+20A9: no code
const std::string C1 = "\xC2\x80";              // U+0080: no code
// Modules that write UTF-8 put this in for illegal input where those writing a Korean encoding put
// a question mark, so FF before B0 A1 gives these three bytes and then GA.
const std::string REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD, UTF-8's replacement character

// The expected outcome lists output, return value, errno and consumed input bytes, as for a single
// call.
struct module_case {
    std::string module;
    std::string name;
    uint32_t flags;
    std::string input;
    call_outcome expected;
};

// Found by GoogleTest when it reports a parameter; without it the struct would be shown as raw
// bytes. The module is printed as well because names such as hangul_and_ascii occur in more than
// one table.
void PrintTo(const module_case &c, std::ostream *os) {
    *os << c.module << " " << c.name;
}

class ModuleCase : public ::testing::TestWithParam<module_case> {};

TEST_P(ModuleCase, ConvertsAsTheFlagsSayInEveryCut) {
    const module_case &c = GetParam();
    const module_under_test &m = built_module(c.module);
    conversion conv(m, c.flags);
    EXPECT_EQ(conv.convert(c.input, ample_room(c.input.size())), c.expected);
    // True only when ISO-2022-KR is the source: the name begins with the source encoding, so
    // EUC-KR%ISO2022-KR does not match.
    const bool shift_prefix = std::string_view(c.module).starts_with("ISO2022-KR");
    EXPECT_EQ(first_cut_that_differs(m, c.flags, c.input, shift_prefix), "");
}

// Takes the rows by value, so they can be changed in place and handed back. The loop variable has
// to be a reference, or the module would be set on copies.
std::vector<module_case> cases_of(const std::string &module, std::vector<module_case> cases) {
    for (module_case &c : cases)
        c.module = module;
    return cases;
}

// Only the row's name is used, since the % and - of a module name are not allowed in a test name.
// Names must be unique within a table; between tables the suite prefix tells them apart.
std::string case_name(const ::testing::TestParamInfo<module_case> &info) {
    return info.param.name;
}

// Four characters without a code give four question marks and the count 10, their source bytes
// being 2, 3, 3 and 2. SO, SI and ESC pass through as plain bytes, since EUC-KR output has no
// shift state. Restored bytes are not checked against the target: IL--FF writes FF, which starts
// no EUC-KR code. A truncated character gives EINVAL with the input stopped in front of it, so A,
// EA, B0 reports 1 byte consumed.
INSTANTIATE_TEST_SUITE_P(
    Utf8ToEucKr, ModuleCase,
    ::testing::ValuesIn(cases_of(
        "UTF-8%EUC-KR",
        {
            {"",
             "hangul_and_ascii",
             0,
             GA + "A",
             {"\xB0\xA1"
              "A",
              0, 0, 4}},
            {"", "controls_as_they_are", 0, "\x0E\x0F\x1B\x7F", {"\x0E\x0F\x1B\x7F", 0, 0, 4}},
            {"",
             "row_c9_syllable_and_user_defined_area",
             0,
             LEE + UDA,
             {"\xC9\xFA\xC9\xA1", 0, 0, 6}},
            {"", "filler_alone", 0, FILLER, {"\xA4\xD4", 0, 0, 3}},
            {"",
             "no_code_is_replaced_and_counted",
             0,
             E_ACUTE + TTOM + WON + C1,
             {"????", 10, 0, 10}},
            {"", "no_code_escaped", NON_ID_REPLACE_HEX, TTOM, {"NI--EBNI--98NI--A0", 3, 0, 3}},
            {"", "no_code_discarded", NON_ID_DISCARD, "a" + HIH + "b", {"ab", 3, 0, 5}},
            {"", "transliteration_without_plug_in", NON_ID_TRANSLITERATE, TTOM, {"?", 3, 0, 3}},
            {"", "illegal_stops", 0, "A\xFF", {"A", FAILED, EILSEQ, 1}},
            {"", "illegal_escaped", ILLEGAL_REPLACE_HEX, GA + "\xFF", {"\xB0\xA1IL--FF", 0, 0, 4}},
            {"",
             "illegal_replaced",
             ILLEGAL_REPLACE_CHAR,
             "\xE2\x82"
             "A",
             {"?A", 0, 0, 3}},
            {"", "truncated_is_einval", 0, "A\xEA\xB0", {"A", FAILED, EINVAL, 1}},
            {"",
             "escapes_restored_byte_for_byte",
             ILLEGAL_RESTORE_HEX,
             "IL--B0IL--A1IL--FFA",
             {"\xB0\xA1\xFF"
              "A",
              0, 0, 19}},
            {"",
             "only_the_enabled_prefix_restored",
             NON_ID_RESTORE_HEX,
             "IL--41NI--42",
             {"IL--41B", 0, 0, 12}},
        })),
    case_name);

// A well-formed pair without a character is illegal as a whole, so A2 E8 yields two escapes. A
// pair broken by its second byte loses only the lead: B0 before A gives IL--B0 and then A. In B0
// 80 B0 A1 the 80 is read again, starts no code itself and is dropped too, after which GA converts
// normally. Restored bytes go out raw here as well, even where FF C3 is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    EucKrToUtf8, ModuleCase,
    ::testing::ValuesIn(
        cases_of("EUC-KR%UTF-8",
                 {
                     {"",
                      "hangul_and_ascii",
                      0,
                      "\xB0\xA1"
                      "A",
                      {GA + "A", 0, 0, 3}},
                     {"",
                      "row_c9_syllable_user_defined_and_filler",
                      0,
                      "\xC9\xFA\xC9\xA1\xA4\xD4",
                      {LEE + UDA + FILLER, 0, 0, 6}},
                     {"", "byte_starting_no_code", 0, "A\x80", {"A", FAILED, EILSEQ, 1}},
                     {"", "pair_without_a_character", 0, "A\xA2\xE8", {"A", FAILED, EILSEQ, 1}},
                     {"",
                      "pair_without_a_character_escaped_whole",
                      ILLEGAL_REPLACE_HEX,
                      "\xA2\xE8",
                      {"IL--A2IL--E8", 0, 0, 2}},
                     // The byte that breaks a pair is read again as what it is.
                     {"",
                      "broken_pair_keeps_the_next_character",
                      ILLEGAL_REPLACE_HEX,
                      "\xB0"
                      "A",
                      {"IL--B0A", 0, 0, 2}},
                     {"",
                      "broken_pair_keeps_the_next_lead",
                      ILLEGAL_DISCARD,
                      "\xB0\x80\xB0\xA1",
                      {GA, 0, 0, 4}},
                     {"", "lead_at_the_end_is_einval", 0, "A\xB0", {"A", FAILED, EINVAL, 1}},
                     {"",
                      "illegal_replaced",
                      ILLEGAL_REPLACE_CHAR,
                      "\xFF\xB0\xA1",
                      {REPLACEMENT + GA, 0, 0, 3}},
                     {"",
                      "escapes_restored",
                      ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX,
                      "IL--FFNI--C3",
                      {"\xFF\xC3", 0, 0, 12}},
                     {"",
                      "non_identical_flags_change_nothing",
                      NON_ID_DISCARD | NON_ID_REPLACE_HEX,
                      "\xB0\xA1",
                      {GA, 0, 0, 2}},
                 })),
    case_name);

// LEE is written as 8F4F, not as the C9FA that EUC-KR uses, because CP949 has a code for it in the
// extension. The four syllables of the first row take 12 bytes of UTF-8 and come out as four
// two-byte codes.
INSTANTIATE_TEST_SUITE_P(
    Utf8ToCp949, ModuleCase,
    ::testing::ValuesIn(cases_of(
        "UTF-8%CP949",
        {
            {"",
             "ks_x_1001_and_extension",
             0,
             GA + TTOM + HIH + GGAK,
             {"\xB0\xA1\x8C\x63\xC6\x52\x81\x41", 0, 0, 12}},
            {"", "row_c9_syllable_at_the_extension_code", 0, LEE, {"\x8F\x4F", 0, 0, 3}},
            {"", "no_code_is_replaced", 0, E_ACUTE + WON + C1, {"???", 7, 0, 7}},
            {"", "no_code_escaped", NON_ID_REPLACE_HEX, E_ACUTE, {"NI--C3NI--A9", 2, 0, 2}},
            {"", "illegal_escaped", ILLEGAL_REPLACE_HEX, "\xC0\xAF", {"IL--C0IL--AF", 0, 0, 2}},
            {"", "escapes_restored", ILLEGAL_RESTORE_HEX, "IL--8CIL--63", {"\x8C\x63", 0, 0, 12}},
        })),
    case_name);

// C9FA and 8F4F both read as LEE, while the opposite direction writes only 8F4F, so C9FA does not
// survive a round trip through UTF-8. The valid trail bytes depend on the lead: 41 completes 81
// but not C7, and after C7 it is read again as the letter A.
INSTANTIATE_TEST_SUITE_P(
    Cp949ToUtf8, ModuleCase,
    ::testing::ValuesIn(cases_of(
        "CP949%UTF-8",
        {
            {"",
             "ks_x_1001_and_extension",
             0,
             "\xB0\xA1\x8C\x63\xC6\x52\x81\x41",
             {GA + TTOM + HIH + GGAK, 0, 0, 8}},
            {"", "row_c9_read_as_the_syllables", 0, "\xC9\xFA\x8F\x4F", {LEE + LEE, 0, 0, 4}},
            {"", "pair_without_a_character", 0, "\xC6\x53", {"", FAILED, EILSEQ, 0}},
            // Above lead C6 only KS X 1001's trail bytes follow: 41 is read again as 'A'.
            {"",
             "ks_x_1001_lead_with_an_extension_trail",
             ILLEGAL_REPLACE_HEX,
             "\xC7\x41",
             {"IL--C7A", 0, 0, 2}},
            {"",
             "extension_lead_with_a_byte_outside_its_trails",
             ILLEGAL_DISCARD,
             "\x81\x30",
             {"0", 0, 0, 2}},
            {"",
             "bytes_starting_no_code",
             ILLEGAL_REPLACE_CHAR,
             "\x80\xFF",
             {REPLACEMENT + REPLACEMENT, 0, 0, 2}},
            {"", "lead_at_the_end_is_einval", 0, "\x81", {"", FAILED, EINVAL, 0}},
            {"",
             "escapes_restored",
             ILLEGAL_RESTORE_HEX,
             "IL--81A",
             {"\x81"
              "A",
              0, 0, 7}},
        })),
    case_name);

// Each two-byte code becomes EUC-KR by adding 80 hex to both bytes: 30 21 gives B0 A1 and 49 7A
// gives C9 FA. For a code without a character the error position is 5, past the designator and SO,
// while the hex flag escapes all 7 bytes. Bytes above 7F are illegal one by one, so A, B0, A1
// gives two question marks and not one.
INSTANTIATE_TEST_SUITE_P(
    Iso2022KrToEucKr, ModuleCase,
    ::testing::ValuesIn(cases_of(
        "ISO2022-KR%EUC-KR",
        {
            {"",
             "codes_in_their_euc_form",
             0,
             HEAD + "\x30\x21\x49\x7A\x49\x21" + SI + "A",
             {"\xB0\xA1\xC9\xFA\xC9\xA1"
              "A",
              0, 0, 13}},
            {"", "code_without_a_character", 0, HEAD + "\x22\x68", {"", FAILED, EILSEQ, 5}},
            // The escape covers the designator and SO read with the code.
            {"",
             "code_without_a_character_escaped",
             ILLEGAL_REPLACE_HEX,
             HEAD + "\x22\x68",
             {"IL--1BIL--24IL--29IL--43IL--0EIL--22IL--68", 0, 0, 7}},
            {"", "eight_bit_byte_replaced", ILLEGAL_REPLACE_CHAR, "A\xB0\xA1", {"A??", 0, 0, 3}},
            {"",
             "escape_restored_as_the_euc_byte",
             ILLEGAL_RESTORE_HEX,
             "IL--B0IL--A1",
             {"\xB0\xA1", 0, 0, 12}},
            {"", "cut_designator_is_einval", 0, "A\x1B$)", {"A", FAILED, EINVAL, 1}},
        })),
    case_name);

// Here 80 hex is taken off both bytes. The designator is written once, and a later return to
// Hangul needs only SO. SI is written when a single-byte character follows, so a call stopped by a
// lone lead ends still shifted out. An escape for a broken pair is text and gets its SI first,
// whereas a restored 41 is a raw byte and gets none.
INSTANTIATE_TEST_SUITE_P(
    EucKrToIso2022Kr, ModuleCase,
    ::testing::ValuesIn(
        cases_of("EUC-KR%ISO2022-KR",
                 {
                     {"",
                      "codes_in_their_seven_bit_form",
                      0,
                      "\xB0\xA1\xC9\xFA"
                      "A\xB0\xA1",
                      {HEAD + "\x30\x21\x49\x7A" + SI + "A\x0E\x30\x21", 0, 0, 7}},
                     {"", "pair_without_a_character", 0, "A\xA2\xE8", {"A", FAILED, EILSEQ, 1}},
                     {"",
                      "broken_pair_escaped",
                      ILLEGAL_REPLACE_HEX,
                      "\xB0\xA1\xB0"
                      "A",
                      {HEAD + "\x30\x21" + SI + "IL--B0A", 0, 0, 4}},
                     {"",
                      "lead_at_the_end_is_einval",
                      0,
                      "\xB0\xA1\xB0",
                      {HEAD + "\x30\x21", FAILED, EINVAL, 2}},
                     {"",
                      "escape_restored_raw",
                      ILLEGAL_RESTORE_HEX,
                      "\xB0\xA1IL--41",
                      {HEAD + "\x30\x21"
                              "A",
                       0, 0, 8}},
                 })),
    case_name);

// Damaged text written with its illegal bytes as IL--XX escapes and converted back with
// restoration comes back byte for byte, through UTF-8 and through ISO-2022-KR.
TEST(HexRoundTrip, DamagedStreamsRestoreByteForByte) {
    struct row {
        const char *there;
        const char *back;
        std::string damaged;
    };
    // Mixes valid pairs with the ways a pair can fail: FF and 80 start no code, B0 is broken by A,
    // and A2 E8 has no character. In B0 B0 A1 the first two bytes form a pair, which leaves A1 as
    // a lead broken by the space. It ends in a complete character, since a lone lead at the end is
    // EINVAL and not illegal input.
    const std::string euckr = "\xB0\xA1\xFF\xB0"
                              "A\xA2\xE8\x80\xC9\xFA\xB0\xB0\xA1 \xFE!";
    // The CP949 text avoids row C9, whose syllables would come back at their extension codes and
    // fail the byte comparison.
    const row rows[] = {
        {"EUC-KR%UTF-8", "UTF-8%EUC-KR", euckr},
        {"EUC-KR%ISO2022-KR", "ISO2022-KR%EUC-KR", euckr},
        {"CP949%UTF-8", "UTF-8%CP949", "\x81\x41\xC6\x53\xC7\x41\x81\x30\xFF\x8C\x63\x80"},
    };
    for (const row &r : rows) {
        const stream_outcome escaped =
            convert_at_once(built_module(r.there), ILLEGAL_REPLACE_HEX, r.damaged);
        // An error here means the escaped text is incomplete, so the test ends before restoring it
        // and the later rows are not run.
        ASSERT_EQ(escaped.error, 0) << r.there;
        EXPECT_EQ(convert_at_once(built_module(r.back), ILLEGAL_RESTORE_HEX, escaped.out),
                  (stream_outcome{r.damaged, 0, 0}))
            << r.there << " and back";
    }
}

} // namespace
