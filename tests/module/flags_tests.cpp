// The behaviour flags through the module's entry points: illegal input and unrepresentable
// characters, hex escapes, and their restoration, also across call boundaries.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Small inputs run through the converter under given flag words, and the output, return value,
// errno and consumed input are compared as one outcome. The OneCall tables cover single calls, the
// tests with limited room check that a refused call changes nothing, and Split leaves an escape
// unfinished between calls. A conversion object carries shift state, held characters and flags
// from one call to the next, so the order of calls inside a test matters. The expected bytes are
// ISO-2022-KR: HEAD opens the first two-byte stretch of a stream and SI ends a stretch.
const std::string HEAD = "\x1B$)C\x0E"; // designator and SO before the first Hangul
const std::string SI = "\x0F";
const std::string GA = "\xEA\xB0\x80"; // U+AC00 -> 0x3021
const std::string E_ACUTE = "\xC3\xA9";
const std::string GRINNING = "\xF0\x9F\x98\x80"; // U+1F600

// With the three set together discarding wins, so A, FF, B gives AB. The non-identical table uses
// the same word on a valid character to show that it has no effect there.
constexpr uint32_t ALL_ILLEGAL = ILLEGAL_DISCARD | ILLEGAL_REPLACE_CHAR | ILLEGAL_REPLACE_HEX;
// With both prefixes enabled, a false start of one can contain the start of the other: in NIL--41
// the N is text and IL--41 becomes A, giving NA.
constexpr uint32_t BOTH_RESTORE = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;

// The expected outcome lists output, return value, errno and consumed input bytes. For A, FF, B
// without flags that is "A", FAILED, EILSEQ and 1: the A is converted, and the input stops in
// front of the illegal byte.
struct flag_case {
    const char *name;
    uint32_t flags;
    std::string input;
    call_outcome expected;
};

class OneCall : public ::testing::TestWithParam<flag_case> {};

// The table fixes the outcome of one call with plenty of room; the second check then asks whether
// cutting the same input into several calls changes anything, an empty string meaning that no cut
// does. A case added to a table is therefore tested across call boundaries too.
TEST_P(OneCall, ConvertsAsTheFlagsSay) {
    const flag_case &c = GetParam();
    conversion conv(forward_module(), c.flags);
    EXPECT_EQ(conv.convert(c.input, ample_room(c.input.size())), c.expected);
    EXPECT_EQ(first_cut_that_differs(forward_module(), c.flags, c.input, false), "");
}

// Discarding wins over the replacement character, which wins over hex. Hex writes six characters
// per illegal byte, so E2 82 before A becomes IL--E2IL--82A, while the replacement character
// stands once for the whole sequence. The return value stays 0 because illegal input is not
// counted as non-identical. Literals are split after a byte such as FF because a following B would
// be read as another digit of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Illegal, OneCall,
    ::testing::Values(
        flag_case{"stops_without_a_flag",
                  0,
                  "A\xFF"
                  "B",
                  {"A", FAILED, EILSEQ, 1}},
        flag_case{"discard",
                  ILLEGAL_DISCARD,
                  "A\xFF"
                  "B",
                  {"AB", 0, 0, 3}},
        flag_case{"replace_char",
                  ILLEGAL_REPLACE_CHAR,
                  "A\xFF"
                  "B",
                  {"A?B", 0, 0, 3}},
        flag_case{"replace_hex",
                  ILLEGAL_REPLACE_HEX,
                  "A\xFF"
                  "B",
                  {"AIL--FFB", 0, 0, 3}},
        flag_case{"discard_wins_over_both",
                  ALL_ILLEGAL,
                  "A\xFF"
                  "B",
                  {"AB", 0, 0, 3}},
        flag_case{"replace_char_wins_over_hex",
                  ILLEGAL_REPLACE_CHAR | ILLEGAL_REPLACE_HEX,
                  "A\xFF"
                  "B",
                  {"A?B", 0, 0, 3}},
        flag_case{"hex_digits_are_upper_case", ILLEGAL_REPLACE_HEX, "\xAB", {"IL--AB", 0, 0, 1}},
        flag_case{"hex_after_hangul_shifts_in_first",
                  ILLEGAL_REPLACE_HEX,
                  GA + "\xFF",
                  {HEAD + "\x30\x21" + SI + "IL--FF", 0, 0, 4}},
        // The byte that breaks a sequence starts the next character.
        flag_case{"broken_sequence_keeps_the_next_character",
                  ILLEGAL_DISCARD,
                  "\xC3"
                  "A",
                  {"A", 0, 0, 2}},
        flag_case{"broken_sequence_replaced",
                  ILLEGAL_REPLACE_CHAR,
                  "\xC3"
                  "A",
                  {"?A", 0, 0, 2}},
        flag_case{"broken_three_byte_sequence",
                  ILLEGAL_DISCARD,
                  "\xE2\x82"
                  "A",
                  {"A", 0, 0, 3}},
        flag_case{"broken_sequence_escaped",
                  ILLEGAL_REPLACE_HEX,
                  "\xE2\x82"
                  "A",
                  {"IL--E2IL--82A", 0, 0, 3}},
        // An overlong form is never a character, and goes as one unit.
        flag_case{"overlong_slash_stops", 0, "\xE0\x80\xAF", {"", FAILED, EILSEQ, 0}},
        flag_case{"overlong_nul_escaped_whole",
                  ILLEGAL_REPLACE_HEX,
                  "\xE0\x80\x80",
                  {"IL--E0IL--80IL--80", 0, 0, 3}},
        flag_case{"overlong_replaced_once",
                  ILLEGAL_REPLACE_CHAR,
                  "\xF0\x80\x80\xAF"
                  "A",
                  {"?A", 0, 0, 5}},
        flag_case{"illegal_never_counts", ALL_ILLEGAL, "\xFF\xFE", {"", 0, 0, 2}}),
    [](const auto &info) { return info.param.name; });

// The return value counts source bytes, not characters: three won signs of three bytes each give
// three question marks and 9. Discarded and escaped characters count the same way. Discard wins
// over hex, and hex over transliteration, which without a plug-in falls back to the question mark.
// After Hangul the output must shift in before the replacement, as it is a single-byte character;
// of the 5 bytes read there, 2 are counted.
INSTANTIATE_TEST_SUITE_P(
    NonIdentical, OneCall,
    ::testing::Values(
        flag_case{"replacement_counts_bytes", 0, E_ACUTE, {"?", 2, 0, 2}},
        flag_case{"four_byte_character", 0, GRINNING, {"?", 4, 0, 4}},
        flag_case{"three_characters_of_three_bytes",
                  0,
                  "\xE2\x82\xA9\xE2\x82\xA9\xE2\x82\xA9",
                  {"???", 9, 0, 9}},
        flag_case{"discard_still_counts", NON_ID_DISCARD, E_ACUTE, {"", 2, 0, 2}},
        flag_case{
            "discard_wins_over_hex", NON_ID_DISCARD | NON_ID_REPLACE_HEX, E_ACUTE, {"", 2, 0, 2}},
        flag_case{"hex", NON_ID_REPLACE_HEX, E_ACUTE, {"NI--C3NI--A9", 2, 0, 2}},
        flag_case{"hex_of_four_bytes",
                  NON_ID_REPLACE_HEX,
                  GRINNING,
                  {"NI--F0NI--9FNI--98NI--80", 4, 0, 4}},
        flag_case{"transliterate_without_plug_in", NON_ID_TRANSLITERATE, E_ACUTE, {"?", 2, 0, 2}},
        flag_case{"hex_wins_over_transliterate",
                  NON_ID_REPLACE_HEX | NON_ID_TRANSLITERATE,
                  E_ACUTE,
                  {"NI--C3NI--A9", 2, 0, 2}},
        flag_case{"replacement_after_hangul_shifts_in",
                  0,
                  GA + E_ACUTE,
                  {HEAD + "\x30\x21" + SI + "?", 2, 0, 5}},
        flag_case{"illegal_flags_leave_non_identical_alone", ALL_ILLEGAL, E_ACUTE, {"?", 2, 0, 2}}),
    [](const auto &info) { return info.param.name; });

// The fault: U+3400..U+3D2D, where Unicode 1.1 had the Hangul syllables (CJK Extension A
// since Unicode 3.0), were written as the KS X 1001 syllables (U+3400 as 가) and counted as
// identical. They are unrepresentable like any character without a code.
INSTANTIATE_TEST_SUITE_P(
    Unicode11HangulWrittenAsHangulSyllables, OneCall,
    ::testing::Values(
        flag_case{"first_of_the_block_is_replaced", 0, "\xE3\x90\x80", {"?", 3, 0, 3}},
        flag_case{"last_of_the_block_is_replaced", 0, "\xE3\xB4\xAD", {"?", 3, 0, 3}},
        flag_case{"escaped", NON_ID_REPLACE_HEX, "\xE3\x90\x80", {"NI--E3NI--90NI--80", 3, 0, 3}},
        flag_case{"between_hangul_shifts_in_for_the_replacement",
                  0,
                  GA + "\xE3\x90\x80" + GA,
                  {HEAD + "\x30\x21" + SI + "?\x0E\x30\x21", 3, 0, 9}},
        // ICU's callback test: U+3712 between two Greek capital pi, skipped.
        flag_case{"discarded_between_greek_letters",
                  NON_ID_DISCARD,
                  "\x41\xCE\xA0\xE3\x9C\x92\xCE\xA0\x42",
                  {"\x41\x1B\x24\x29\x43\x0E\x25\x50\x25\x50\x0F\x42", 3, 0, 9}}),
    [](const auto &info) { return info.param.name; });

// A restored byte goes out raw and leaves the shift state alone: after GA, IL--41 writes 41 while
// still shifted out, and SI comes only before the B that follows as a real character. A false
// start is released as text up to the point where a unit can begin, so IIL--41 gives IA. An
// unfinished unit at the end counts as consumed although nothing is written for it: AIL- reports 4
// bytes read and only A out, and the rest stays in the conversion.
INSTANTIATE_TEST_SUITE_P(
    Restore, OneCall,
    ::testing::Values(
        flag_case{"illegal_escape", ILLEGAL_RESTORE_HEX, "IL--41", {"\x41", 0, 0, 6}},
        flag_case{"escape_byte_goes_out_raw", ILLEGAL_RESTORE_HEX, "IL--1B", {"\x1B", 0, 0, 6}},
        flag_case{
            "non_identical_escapes", NON_ID_RESTORE_HEX, "NI--C3NI--A9", {"\xC3\xA9", 0, 0, 12}},
        flag_case{"only_the_enabled_prefix", ILLEGAL_RESTORE_HEX, "NI--41", {"NI--41", 0, 0, 6}},
        flag_case{"lower_case_digits", ILLEGAL_RESTORE_HEX, "IL--1b", {"\x1B", 0, 0, 6}},
        flag_case{"no_unit_with_a_non_digit", ILLEGAL_RESTORE_HEX, "IL--4G", {"IL--4G", 0, 0, 6}},
        flag_case{"prefix_is_case_sensitive", ILLEGAL_RESTORE_HEX, "il--41", {"il--41", 0, 0, 6}},
        flag_case{"unit_after_a_false_start", ILLEGAL_RESTORE_HEX, "IIL--41", {"IA", 0, 0, 7}},
        flag_case{"unit_inside_text", ILLEGAL_RESTORE_HEX, "XIL--41Y", {"XAY", 0, 0, 8}},
        flag_case{"unit_starting_inside_another", BOTH_RESTORE, "NIL--41", {"NA", 0, 0, 7}},
        flag_case{"restored_byte_does_not_shift",
                  ILLEGAL_RESTORE_HEX,
                  GA + "IL--41B",
                  {HEAD + "\x30\x21" + "A" + SI + "B", 0, 0, 10}},
        flag_case{"illegal_byte_in_a_unit_is_still_illegal",
                  ILLEGAL_RESTORE_HEX,
                  "IL-\xFF",
                  {"IL-", FAILED, EILSEQ, 3}},
        flag_case{"partial_unit_at_the_end_is_held", ILLEGAL_RESTORE_HEX, "AIL-", {"A", 0, 0, 4}}),
    [](const auto &info) { return info.param.name; });

// Two source bytes make two escapes of six characters, so 12 bytes are needed. With 11 nothing is
// written or consumed, not even the first escape, and the same input can be given again.
TEST(FlagsWithRoom, EscapeIsWrittenWholeOrNotAtAll) {
    conversion c(forward_module(), NON_ID_REPLACE_HEX);
    EXPECT_EQ(c.convert(E_ACUTE, 11), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(c.convert(E_ACUTE, 12), (call_outcome{"NI--C3NI--A9", 2, 0, 2}));
}

// GA takes 7 bytes: four for the designator, one for SO and two for the code. The replacement then
// needs SI as well, 2 bytes in all. The refused call must leave the conversion shifted out, or the
// retry would lack its SI.
TEST(FlagsWithRoom, ReplacementAfterHangulNeedsRoomForShiftIn) {
    conversion c(forward_module(), 0);
    ASSERT_EQ(c.convert(GA, 7).error, 0);
    EXPECT_EQ(c.convert(E_ACUTE, 1), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(c.convert(E_ACUTE, 2), (call_outcome{SI + "?", 2, 0, 2}));
}

// The unit's six characters are consumed once their byte is written. B finds no room and stays
// unread, so the call reports E2BIG together with the progress it made.
TEST(FlagsWithRoom, RestoredByteFillingTheOutputEndsWithE2BIG) {
    conversion c(forward_module(), ILLEGAL_RESTORE_HEX);
    EXPECT_EQ(c.convert("IL--41B", 1), (call_outcome{"A", FAILED, E2BIG, 6}));
}

// A batch that does not fit used to be rolled back in the pointer only, leaving the bytes
// it had written after the reported output (after GA, DDOM with NON_ID_REPLACE_HEX into
// six bytes left "0f 4e 49 2d 2d 45" there).
struct no_room_case {
    // The room in each case is below what the whole batch needs. Two escaped bytes take 12, so 11
    // is one short; three illegal bytes after Hangul take 1 for SI and 18 for the escapes, so 18
    // is one short.
    const char *name;
    uint32_t flags;
    std::string before; // converted first, with ample room
    std::string input;  // empty: a flush
    size_t room;
};

class BatchThatDoesNotFit : public ::testing::TestWithParam<no_room_case> {};

// The entry point is called directly because the test has to see the output area beyond the
// reported end. Both the pointer and the contents are checked: a pointer put back over changed
// bytes would pass the first check and fail the second.
TEST_P(BatchThatDoesNotFit, LeavesNoBytesAfterTheReportedOutput) {
    const no_room_case &c = GetParam();
    conversion conv(forward_module(), c.flags);
    if (!c.before.empty()) {
        ASSERT_EQ(conv.convert(c.before, ample_room(c.before.size())).error, 0);
    }
    // The batches consist of ASCII and SI, so this value cannot be part of one and a stray write
    // shows up.
    constexpr char MARK = static_cast<char>(0xA5);
    std::string area(c.room, MARK);
    std::string in = c.input;
    char *ip = in.data();
    size_t il = in.size();
    char *op = area.data();
    size_t ol = area.size();
    // Cleared so that the E2BIG checked below comes from this call and not from an earlier one.
    errno = 0;
    // A null input pointer asks for the flush, which here has to write the held NI--C into 4
    // bytes.
    EXPECT_EQ(forward_module().iconv(conv.cd(), in.empty() ? nullptr : &ip, &il, &op, &ol), FAILED);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(op, area.data());
    EXPECT_EQ(area, std::string(c.room, MARK));
}

const std::string DDOM = "\xEB\x98\xA0"; // U+B620, not in KS X 1001

INSTANTIATE_TEST_SUITE_P(
    FlagsWithRoom, BatchThatDoesNotFit,
    ::testing::Values(no_room_case{"non_id_hex_after_hangul", NON_ID_REPLACE_HEX, GA, DDOM, 6},
                      no_room_case{"non_id_hex_shifted_in", NON_ID_REPLACE_HEX, "", E_ACUTE, 11},
                      no_room_case{"illegal_hex", ILLEGAL_REPLACE_HEX, "", "\xFF", 5},
                      no_room_case{"illegal_hex_after_hangul", ILLEGAL_REPLACE_HEX, GA,
                                   "\xE0\x80\x80", 18},
                      no_room_case{"replacement_after_hangul", 0, GA, E_ACUTE, 1},
                      no_room_case{"flush_of_held_characters", NON_ID_RESTORE_HEX, "NI--C", "", 4}),
    [](const auto &info) { return info.param.name; });

// The string entry point stops at the illegal byte with EILSEQ even though the hex flag is passed.
// Lack of room is not the reason: A and one escape would take 7 of the 8 bytes.
TEST(FlagsWithRoom, StringModeTakesNoHexFlags) {
    char in[] = "A\xFF";
    char out[8];
    // The length 2 leaves out the terminating NUL of the literal.
    size_t il = 2, ol = sizeof out;
    EXPECT_EQ(forward_module().iconvstr(in, &il, out, &ol, ILLEGAL_REPLACE_HEX), FAILED);
    EXPECT_EQ(errno, EILSEQ);
}

// Several calls on one conversion, then the flush; the outputs joined.
struct split_case {
    const char *name;
    uint32_t flags;
    std::vector<std::string> parts;
    std::string expected;
    // Zero cannot mean "unchanged", because clearing the flags while characters are held is itself
    // one of the cases.
    uint32_t flags_after_first = ~0u; // set after the first call unless ~0
};

class Split : public ::testing::TestWithParam<split_case> {};

// Characters held at the end of one part come out in a later call or in the flush, so only the
// joined output is compared. The extra six bytes of room per part cover what an earlier part left
// held.
TEST_P(Split, GivesWhatOneCallGives) {
    const split_case &c = GetParam();
    conversion conv(forward_module(), c.flags);
    std::string out;
    for (size_t i = 0; i < c.parts.size(); ++i) {
        const call_outcome r = conv.convert(c.parts[i], ample_room(c.parts[i].size() + 6));
        EXPECT_EQ(r.error, 0) << "part " << i;
        out += r.out;
        // The switch comes right after the first part, while an unfinished unit is held, so the
        // held characters are judged by the new flags.
        if (i == 0 && c.flags_after_first != ~0u)
            conv.set(CTL_SET_FLAGS, static_cast<int>(c.flags_after_first));
    }
    // The flush writes what is still held as text and ends an open two-byte stretch, which is
    // where the last SI of the Hangul case comes from.
    out += conv.flush(16).out;
    EXPECT_EQ(out, c.expected);
    // The comparison over cuts takes one flag word for the whole input, so cases that change flags
    // midway are left out.
    if (c.flags_after_first == ~0u) {
        std::string joined;
        for (const std::string &part : c.parts)
            joined += part;
        EXPECT_EQ(first_cut_that_differs(forward_module(), c.flags, joined, false), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Restore, Split,
    ::testing::Values(
        split_case{"unit_cut_in_the_prefix", ILLEGAL_RESTORE_HEX, {"IL-", "-41"}, "A"},
        split_case{"unit_cut_between_digits", ILLEGAL_RESTORE_HEX, {"XIL--4", "1Y"}, "XAY"},
        split_case{"unit_cut_at_every_character",
                   NON_ID_RESTORE_HEX,
                   {"N", "I", "-", "-", "C", "3"},
                   "\xC3"},
        split_case{"held_then_flushed_as_text", ILLEGAL_RESTORE_HEX, {"IL-"}, "IL-"},
        split_case{"held_then_not_going_on", ILLEGAL_RESTORE_HEX, {"IL", "XY"}, "ILXY"},
        split_case{"held_then_a_unit_right_after", ILLEGAL_RESTORE_HEX, {"I", "IL--41"}, "IA"},
        split_case{"held_then_a_unit_starting_inside_it", BOTH_RESTORE, {"NI", "L--41"}, "NA"},
        split_case{"held_then_an_illegal_byte",
                   ILLEGAL_RESTORE_HEX | ILLEGAL_DISCARD,
                   {"IL-", "\xFF"
                           "B"},
                   "IL-B"},
        split_case{
            "held_then_hangul", ILLEGAL_RESTORE_HEX, {"IL", GA}, "IL" + HEAD + "\x30\x21" + SI},
        split_case{"held_then_flags_cleared", ILLEGAL_RESTORE_HEX, {"IL-", "X"}, "IL-X", 0},
        split_case{"held_then_its_prefix_disabled",
                   BOTH_RESTORE,
                   {"NI-", "-41"},
                   "NI--41",
                   ILLEGAL_RESTORE_HEX},
        split_case{"held_across_a_prefix_switch",
                   BOTH_RESTORE,
                   {"NI", "L--41"},
                   "NA",
                   ILLEGAL_RESTORE_HEX}),
    [](const auto &info) { return info.param.name; });

// Characters held from the call before that turn out to be text go out as one batch, all or
// nothing. The fault: an output too small for all of them got some before E2BIG.
TEST(SplitWithRoom, HeldCharactersGoOutTogetherOrStayHeld) {
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        conversion c(reverse ? reverse_module() : forward_module(), ILLEGAL_RESTORE_HEX);
        // The three characters are reported as consumed with no output, so from here on the
        // conversion is their only holder.
        ASSERT_EQ(c.convert("IL-", 8), (call_outcome{"", 0, 0, 3}));
        // The held text needs 3 bytes. With 2 none of it is written, and X is not consumed, so the
        // caller can give X again.
        EXPECT_EQ(c.convert("X", 2), (call_outcome{"", FAILED, E2BIG, 0}));
        EXPECT_EQ(c.convert("X", 0), (call_outcome{"", FAILED, E2BIG, 0}));
        // Exactly enough for the held text, which now goes out. X has no room left, hence E2BIG
        // with output but no input consumed.
        EXPECT_EQ(c.convert("X", 3), (call_outcome{"IL-", FAILED, E2BIG, 0}));
        // A single byte is enough now, which shows that the held characters were released once and
        // are not written again.
        EXPECT_EQ(c.convert("X", 1), (call_outcome{"X", 0, 0, 1}));
    }
}

// NI--C needs 5 bytes. The flush into 4 fails without dropping anything, so repeating it with
// enough room still yields the whole text.
TEST(SplitWithRoom, FlushOfHeldCharactersIsAllOrNothing) {
    conversion c(forward_module(), NON_ID_RESTORE_HEX);
    ASSERT_EQ(c.convert("NI--C", 8).error, 0);
    EXPECT_EQ(c.flush(4), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(c.flush(5), (call_outcome{"NI--C", 0, 0, 0}));
}

// Unlike the flush, this reset neither writes nor drops the held IL-: it returns 0, and the
// following -41 still completes the unit to A.
TEST(SplitWithRoom, PlainResetKeepsHeldCharacters) {
    conversion c(forward_module(), ILLEGAL_RESTORE_HEX);
    ASSERT_EQ(c.convert("IL-", 8).error, 0);
    EXPECT_EQ(c.reset(), 0u);
    EXPECT_EQ(c.convert("-41", 8).out, "A");
}

} // namespace
