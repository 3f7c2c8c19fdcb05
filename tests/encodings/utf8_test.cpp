// The UTF-8 encoding: the validating reader, the writer, the wide-character forms, the
// identity mappings, the private state and the descriptor.
#include "encodings/UTF-8.h"

#include "byte_buffers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A value no operation under test produces, to see whether an inc was written.
constexpr uint32_t UNTOUCHED = 0x5A5A5A5A;

// GoogleTest builds a new fixture object for each test, so no state passes from one test to
// another. Inside a test the state persists between calls, which is why the loops that provoke
// errors clear _errno before each round.
class Utf8Test : public testing::Test {
  protected:
    // The braces zero the state, so _errno starts at 0. The reader asserts that in debug builds.
    generic_iconv_state st{};
};

// ---------------------------------------------------------------------------------------
// read_utf8_char
// ---------------------------------------------------------------------------------------

struct ReadCase {
    // Becomes part of the test's name, so it must stay unique after its punctuation and spaces are
    // turned into underscores.
    const char *name;
    // May run past the sequence, to show that the reader stops at its end.
    Bytes input;
    // The bytes the reader consumes, for a character and for an illegal sequence alike, so a
    // positive result alone does not mean success.
    int result;
    // What the reader leaves in st._errno: 0 or EILSEQ here. EINVAL has no row, since it comes up
    // only when an input is cut short.
    int error;
    uint32_t inc; // UNTOUCHED when the read fails
    // Bytes the reader must see to decide: with fewer, the input is incomplete.
    size_t decided_by;
};

// The accepted range is the 31-bit one, up to six bytes, with surrogates and noncharacters
// included. E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C = 0x20AC. E0 9F BF would give 0x7FF, which
// fits in two bytes, so all three bytes are consumed as one illegal sequence.
const ReadCase read_cases[] = {
    // One character, and only one, per call.
    {"ascii", {0x41}, 1, 0, 0x41, 1},
    {"nul", {0x00}, 1, 0, 0x00, 1},
    {"del", {0x7F}, 1, 0, 0x7F, 1},
    {"ascii before more input", {0x41, 0x42}, 1, 0, 0x41, 1},
    {"two bytes, smallest", {0xC2, 0x80}, 2, 0, 0x80, 2},
    {"two bytes, e acute", {0xC3, 0xA9}, 2, 0, 0xE9, 2},
    {"two bytes, largest", {0xDF, 0xBF}, 2, 0, 0x7FF, 2},
    {"three bytes, smallest", {0xE0, 0xA0, 0x80}, 3, 0, 0x800, 3},
    {"three bytes, euro sign", {0xE2, 0x82, 0xAC}, 3, 0, 0x20AC, 3},
    {"three bytes before more input", {0xE2, 0x82, 0xAC, 0x41}, 3, 0, 0x20AC, 3},
    {"hangul syllable", {0xEA, 0xB0, 0x80}, 3, 0, 0xAC00, 3},
    {"surrogate, first", {0xED, 0xA0, 0x80}, 3, 0, 0xD800, 3},
    {"surrogate, last", {0xED, 0xBF, 0xBF}, 3, 0, 0xDFFF, 3},
    {"noncharacter FFFE", {0xEF, 0xBF, 0xBE}, 3, 0, 0xFFFE, 3},
    {"noncharacter FFFF", {0xEF, 0xBF, 0xBF}, 3, 0, 0xFFFF, 3},
    {"four bytes, smallest", {0xF0, 0x90, 0x80, 0x80}, 4, 0, 0x10000, 4},
    {"four bytes, emoji", {0xF0, 0x9F, 0x98, 0x80}, 4, 0, 0x1F600, 4},
    {"four bytes, last unicode value", {0xF4, 0x8F, 0xBF, 0xBF}, 4, 0, 0x10FFFF, 4},
    {"four bytes, above unicode", {0xF4, 0x90, 0x80, 0x80}, 4, 0, 0x110000, 4},
    {"four bytes, largest", {0xF7, 0xBF, 0xBF, 0xBF}, 4, 0, 0x1FFFFF, 4},
    {"five bytes, smallest", {0xF8, 0x88, 0x80, 0x80, 0x80}, 5, 0, 0x200000, 5},
    {"five bytes, largest", {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}, 5, 0, 0x3FFFFFF, 5},
    {"six bytes, smallest", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 6, 0, 0x4000000, 6},
    {"six bytes, largest", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 6, 0, 0x7FFFFFFF, 6},

    // Bytes that cannot start a sequence are illegal on their own.
    {"lone continuation 80", {0x80}, 1, EILSEQ, UNTOUCHED, 1},
    {"lone continuation BF before a character", {0xBF, 0x41}, 1, EILSEQ, UNTOUCHED, 1},
    {"overlong lead C0", {0xC0, 0x80}, 1, EILSEQ, UNTOUCHED, 1},
    {"overlong lead C1", {0xC1, 0xBF}, 1, EILSEQ, UNTOUCHED, 1},
    {"lead FE", {0xFE}, 1, EILSEQ, UNTOUCHED, 1},
    {"lead FF", {0xFF, 0x80}, 1, EILSEQ, UNTOUCHED, 1},

    // Overlong forms are illegal as a whole sequence.
    {"overlong nul in three bytes", {0xE0, 0x80, 0x80}, 3, EILSEQ, UNTOUCHED, 3},
    {"overlong slash in three bytes", {0xE0, 0x80, 0xAF}, 3, EILSEQ, UNTOUCHED, 3},
    {"overlong 7FF in three bytes", {0xE0, 0x9F, 0xBF}, 3, EILSEQ, UNTOUCHED, 3},
    {"overlong nul in four bytes", {0xF0, 0x80, 0x80, 0x80}, 4, EILSEQ, UNTOUCHED, 4},
    {"overlong FFFF in four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, 4, EILSEQ, UNTOUCHED, 4},
    {"overlong nul in five bytes", {0xF8, 0x80, 0x80, 0x80, 0x80}, 5, EILSEQ, UNTOUCHED, 5},
    {"overlong 1FFFFF in five bytes", {0xF8, 0x87, 0xBF, 0xBF, 0xBF}, 5, EILSEQ, UNTOUCHED, 5},
    {"overlong nul in six bytes", {0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}, 6, EILSEQ, UNTOUCHED, 6},
    {"overlong 3FFFFFF in six bytes",
     {0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF},
     6,
     EILSEQ,
     UNTOUCHED,
     6},
    {"overlong before more input", {0xE0, 0x80, 0xAF, 0x41}, 3, EILSEQ, UNTOUCHED, 3},

    // The byte that breaks a sequence is left for the next character.
    {"two-byte lead, then ascii", {0xC3, 0x41}, 1, EILSEQ, UNTOUCHED, 2},
    {"three-byte lead, then ascii", {0xE2, 0x41}, 1, EILSEQ, UNTOUCHED, 2},
    {"three bytes broken at the third", {0xE2, 0x82, 0x41}, 2, EILSEQ, UNTOUCHED, 3},
    {"four bytes broken at the fourth", {0xF0, 0x9F, 0x98, 0x41}, 3, EILSEQ, UNTOUCHED, 4},
    {"six bytes broken at the sixth",
     {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0x41},
     5,
     EILSEQ,
     UNTOUCHED,
     6},
    {"lead broken by another lead", {0xC3, 0xC3, 0xA9}, 1, EILSEQ, UNTOUCHED, 2},
    {"lead broken by FF", {0xC3, 0xFF}, 1, EILSEQ, UNTOUCHED, 2},
    {"lead broken by nul", {0xE2, 0x82, 0x00}, 2, EILSEQ, UNTOUCHED, 3},
    {"an overlong start broken before its end", {0xE0, 0x80, 0x41}, 2, EILSEQ, UNTOUCHED, 3},
};

// Joins the zeroed state to the table: each TEST_P on this class runs once per row, with a state
// of its own.
class Utf8ReadTest : public Utf8Test, public testing::WithParamInterface<ReadCase> {};

TEST_P(Utf8ReadTest, ReadsOneSequence) {
    const ReadCase &c = GetParam();
    ExactBuffer in(c.input);
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(read_utf8_char(&st, in.data(), in.size(), &inc), c.result);
    EXPECT_EQ(st._errno, c.error);
    // On failure this checks that the reader left the caller's variable alone, as the rows then
    // hold UNTOUCHED.
    EXPECT_EQ(inc, c.inc);
    EXPECT_EQ(in.all(), c.input) << "the reader must not write to its input";
}

// Cut before the reader can decide, the input is incomplete whatever it would have become;
// once the deciding byte is there, the outcome no longer depends on what follows.
TEST_P(Utf8ReadTest, IsIncompleteWhenCutBeforeTheDecidingByte) {
    const ReadCase &c = GetParam();
    // Starts at 1 because an empty input trips the reader's assertion, and ends at the full size
    // so that the uncut input is covered too.
    for (size_t cut = 1; cut <= c.input.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "first " << cut << " bytes");
        // The round before may have left EINVAL or EILSEQ, and the reader must be entered with no
        // error pending.
        st._errno = 0;
        ExactBuffer in(Bytes(c.input.begin(), c.input.begin() + cut));
        uint32_t inc = UNTOUCHED;
        const int result = read_utf8_char(&st, in.data(), in.size(), &inc);
        // For E2 82 41, decided by its third byte, the cuts of 1 and 2 bytes give 0 with EINVAL,
        // and the cut of 3 gives 2 with EILSEQ. For E2 82 AC 41, the cuts of 3 and 4 bytes both
        // give 3 and 0x20AC.
        if (cut < c.decided_by) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(st._errno, EINVAL);
            EXPECT_EQ(inc, UNTOUCHED);
        } else {
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(st._errno, c.error);
            EXPECT_EQ(inc, c.inc);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ReadTest, testing::ValuesIn(read_cases),
                         [](const testing::TestParamInfo<ReadCase> &info) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // refuses duplicates: "two bytes, e acute" becomes
                             // "two_bytes__e_acute". Two names that differ only in punctuation
                             // would clash.
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Works out the expected outcome from the bit patterns alone, without the table, for all 128 x 256
// pairs. Leads below 0x80 are left out, being whole characters by themselves.
TEST_F(Utf8Test, EveryTwoByteSequenceIsReadOrRefusedByItsBytes) {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned next = 0; next <= 0xFF; ++next) {
            st._errno = 0;
            ExactBuffer in(
                Bytes{static_cast<unsigned char>(lead), static_cast<unsigned char>(next)});
            uint32_t inc = UNTOUCHED;
            const int result = read_utf8_char(&st, in.data(), in.size(), &inc);
            // C0 and C1 are not valid leads, because they could only carry values below 0x80,
            // which have a one-byte form: C1 BF would be 0x7F.
            const bool two_byte_lead = lead >= 0xC2 && lead <= 0xDF;
            // These leads need at least three bytes, so two good ones can only be incomplete. That
            // includes E0 80, which is bound to be overlong but is not refused until its third
            // byte is there.
            const bool longer_lead = lead >= 0xE0 && lead <= 0xFD;
            const bool continuation = (next & 0xC0) == 0x80;
            SCOPED_TRACE(hex(in.all()));
            if (two_byte_lead && continuation) {
                EXPECT_EQ(result, 2);
                EXPECT_EQ(st._errno, 0);
                // Five bits from the lead and six from the continuation: C3 A9 gives 0x03 << 6 |
                // 0x29 = 0xE9.
                EXPECT_EQ(inc, ((lead & 0x1F) << 6) | (next & 0x3F));
            } else if (longer_lead && continuation) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(st._errno, EINVAL);
            } else {
                // Takes in the bytes that cannot lead, whatever follows them, and the good leads
                // followed by something other than a continuation. One byte is consumed in both
                // cases, so the second is read afresh.
                EXPECT_EQ(result, 1);
                EXPECT_EQ(st._errno, EILSEQ);
            }
        }
    }
}

// Input truncated inside a sequence whose bytes were all acceptable: nothing is consumed,
// even where the sequence could only have become an overlong form.
const Bytes truncated_inputs[] = {
    {0xC3},
    {0xE2},
    {0xE2, 0x82},
    {0xE0, 0x80},
    {0xED, 0xA0},
    {0xF0},
    {0xF0, 0x80, 0x80},
    {0xF4, 0x90, 0x80},
    {0xF8, 0x88, 0x80, 0x80},
    {0xFC, 0x80, 0x80, 0x80, 0x80},
    {0xFD, 0xBF, 0xBF, 0xBF, 0xBF},
};

// A result of 0 with EINVAL lets a caller keep the bytes and try again from the lead once more
// input has come. An illegal sequence differs in that its bytes are counted as consumed.
TEST_F(Utf8Test, TruncatedSequenceIsIncompleteAndConsumesNothing) {
    for (const Bytes &bytes : truncated_inputs) {
        st._errno = 0;
        ExactBuffer in(bytes);
        uint32_t inc = UNTOUCHED;
        EXPECT_EQ(read_utf8_char(&st, in.data(), in.size(), &inc), 0) << hex(bytes);
        EXPECT_EQ(st._errno, EINVAL) << hex(bytes);
        EXPECT_EQ(inc, UNTOUCHED) << hex(bytes);
    }
}

// ---------------------------------------------------------------------------------------
// output_utf8_char
// ---------------------------------------------------------------------------------------

struct WriteCase {
    uint32_t inc;
    Bytes bytes;
};

// Holds both ends of each length from one byte to six, where the payload grows through 7, 11, 16,
// 21, 26 and 31 bits. A threshold that is off by one in the writer shows up as a wrong length at
// one of these values.
const WriteCase write_cases[] = {
    {0x00, {0x00}},
    {0x41, {0x41}},
    {0x7F, {0x7F}},
    {0x80, {0xC2, 0x80}},
    {0xE9, {0xC3, 0xA9}},
    {0x7FF, {0xDF, 0xBF}},
    {0x800, {0xE0, 0xA0, 0x80}},
    {0x20AC, {0xE2, 0x82, 0xAC}},
    {0xD800, {0xED, 0xA0, 0x80}},
    {0xFFFE, {0xEF, 0xBF, 0xBE}},
    {0xFFFF, {0xEF, 0xBF, 0xBF}},
    {0x10000, {0xF0, 0x90, 0x80, 0x80}},
    {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
    {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
    {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
    {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
    {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
    {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
};

TEST_F(Utf8Test, WritesTheShortestFormInExactRoom) {
    for (const WriteCase &c : write_cases) {
        st._errno = 0;
        // A buffer of just the needed size shows that the writer asks for no spare room.
        ExactBuffer out(c.bytes.size());
        EXPECT_EQ(output_utf8_char(&st, c.inc, out.data(), out.size()),
                  static_cast<int>(c.bytes.size()))
            << std::hex << c.inc;
        EXPECT_EQ(st._errno, 0);
        EXPECT_EQ(hex(out.all()), hex(c.bytes)) << std::hex << c.inc;
    }
}

// Tries each size from none to one byte short. The writer has to settle the length before it
// stores anything, or a partial character would be left in the output.
TEST_F(Utf8Test, WritesNothingWithoutRoomForTheWholeForm) {
    for (const WriteCase &c : write_cases) {
        for (size_t room = 0; room < c.bytes.size(); ++room) {
            st._errno = 0;
            ExactBuffer out(room);
            EXPECT_EQ(output_utf8_char(&st, c.inc, out.data(), out.size()), 0);
            EXPECT_EQ(st._errno, E2BIG) << std::hex << c.inc << " in " << room;
            // A fresh buffer of the same size stands for the contents before the call.
            EXPECT_EQ(out.all(), ExactBuffer(room).all()) << std::hex << c.inc << " in " << room;
        }
    }
}

// Forms end at 31 bits, so these values have none. The result is 0 as it is for lack of room, and
// only _errno tells the two apart: 0 here, E2BIG there.
TEST_F(Utf8Test, IncWithoutAFormIsDroppedWithoutError) {
    for (uint32_t inc : {0x80000000u, 0xFFFFFFFEu, NO_CHAR_INC}) {
        // Six bytes hold the longest form, so a result of 0 cannot be due to lack of room.
        ExactBuffer out(6);
        EXPECT_EQ(output_utf8_char(&st, inc, out.data(), out.size()), 0) << std::hex << inc;
        EXPECT_EQ(st._errno, 0);
        EXPECT_EQ(out.all(), ExactBuffer(6).all());
    }
}

// Gives the expected length independently of the writer. It holds for values below 0x80000000
// only; above that it still answers 6, though the writer has no form.
size_t form_length(uint32_t value) {
    return value < 0x80        ? 1
           : value < 0x800     ? 2
           : value < 0x10000   ? 3
           : value < 0x200000  ? 4
           : value < 0x4000000 ? 5
                               : 6;
}

// Expects _errno to be 0 on entry and does not clear it. A failed ASSERT returns from this helper
// alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop their own loops at the first bad
// value.
void expect_round_trip(generic_iconv_state &st, uint32_t value) {
    unsigned char bytes[6];
    const int written = output_utf8_char(&st, value, bytes, sizeof bytes);
    ASSERT_EQ(written, static_cast<int>(form_length(value))) << std::hex << value;
    uint32_t inc = UNTOUCHED;
    // The reader gets just the bytes written, so a form that is too short for its lead would come
    // back as incomplete.
    ASSERT_EQ(read_utf8_char(&st, bytes, static_cast<size_t>(written), &inc), written)
        << std::hex << value;
    ASSERT_EQ(st._errno, 0) << std::hex << value;
    ASSERT_EQ(inc, value);
}

// What the writer produces the reader accepts as the same value, so the writer never
// produces an overlong form and the reader refuses no shortest form.
TEST_F(Utf8Test, EveryUnicodeValueRoundTrips) {
    for (uint32_t value = 0; value <= 0x10FFFF; ++value)
        ASSERT_NO_FATAL_FAILURE(expect_round_trip(st, value));
}

TEST_F(Utf8Test, ValuesAtTheEdgesOfTheLongFormsRoundTrip) {
    // Covers 0x100 values on each side of an edge. The second bound cuts off the upper half at
    // 0x80000000, where forms end.
    for (uint32_t edge : {0x110000u, 0x200000u, 0x4000000u, 0x80000000u})
        for (uint32_t value = edge - 0x100; value < edge + 0x100 && value < 0x80000000; ++value)
            ASSERT_NO_FATAL_FAILURE(expect_round_trip(st, value));
    // The step is one more than 0x10000, so the low 16 bits change as well as the high ones:
    // 0x110000, 0x120001, 0x130002. The sum stays far below 32 bits, so the loop cannot wrap.
    for (uint32_t value = 0x110000; value < 0x80000000; value += 0x10001)
        ASSERT_NO_FATAL_FAILURE(expect_round_trip(st, value));
}

// ---------------------------------------------------------------------------------------
// Wide characters
// ---------------------------------------------------------------------------------------

Bytes native(uint32_t value) {
    Bytes bytes(sizeof value);
    // Copying the object's memory keeps the host's byte order: 0x41 is 41 00 00 00 on a
    // little-endian machine and 00 00 00 41 on a big-endian one.
    memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Has no field for the result, since the reader returns 4 for each whole wide character, refused
// ones included.
struct WcharReadCase {
    uint32_t value;
    int error;
    uint32_t inc;
};

// Only 0xFFFE and 0xFFFF are refused, and by the full 32 bits: 0xFFFEFFFE ends in the same half
// and passes. Values from 0x80000000 up are read here although they have no UTF-8 form.
const WcharReadCase wchar_read_cases[] = {
    {0x41, 0, 0x41},
    {0x00, 0, 0x00},
    {0xD800, 0, 0xD800},
    {0xFFFD, 0, 0xFFFD},
    {0xFFFE, EILSEQ, UNTOUCHED},
    {0xFFFF, EILSEQ, UNTOUCHED},
    {0x10000, 0, 0x10000},
    {0x7FFFFFFF, 0, 0x7FFFFFFF},
    {0x80000000, 0, 0x80000000},
    {0xFFFEFFFE, 0, 0xFFFEFFFE},
    {NO_CHAR_INC, 0, NO_CHAR_INC},
};

TEST_F(Utf8Test, ReadsOneNativeWideCharacter) {
    for (const WcharReadCase &c : wchar_read_cases) {
        st._errno = 0;
        ExactBuffer in(native(c.value));
        uint32_t inc = UNTOUCHED;
        EXPECT_EQ(read_utf8_wchar(&st, in.data(), in.size(), &inc), 4) << std::hex << c.value;
        EXPECT_EQ(st._errno, c.error) << std::hex << c.value;
        EXPECT_EQ(inc, c.inc);
    }
}

// Eight bytes are on offer and the result must still be 4, so a caller has to loop over the rest.
TEST_F(Utf8Test, ReadsOnlyTheFirstOfSeveralWideCharacters) {
    Bytes bytes = native(0x20AC);
    const Bytes second = native(0xAC00);
    bytes.insert(bytes.end(), second.begin(), second.end());
    ExactBuffer in(bytes);
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(read_utf8_wchar(&st, in.data(), in.size(), &inc), 4);
    EXPECT_EQ(inc, 0x20ACu);
}

// Unlike read_utf8_char, which returns 0 for incomplete input, this reader returns the 1 to 3
// bytes that are left. A caller has to go by _errno to know that no character was read.
TEST_F(Utf8Test, PartialWideCharacterIsIncompleteAndCountsTheBytesLeft) {
    const Bytes whole = native(0x41);
    for (size_t left = 1; left < whole.size(); ++left) {
        st._errno = 0;
        ExactBuffer in(Bytes(whole.begin(), whole.begin() + left));
        uint32_t inc = UNTOUCHED;
        EXPECT_EQ(read_utf8_wchar(&st, in.data(), in.size(), &inc), static_cast<int>(left));
        EXPECT_EQ(st._errno, EINVAL);
        EXPECT_EQ(inc, UNTOUCHED);
    }
}

// The writer is wider than the reader: it stores 0xFFFE, which read_utf8_wchar refuses. It also
// stores NO_CHAR_INC, which output_utf8_char drops.
TEST_F(Utf8Test, WritesAnyValueAsANativeWideCharacter) {
    for (uint32_t inc : {0x00u, 0x41u, 0xFFFEu, 0x7FFFFFFFu, 0x80000000u, NO_CHAR_INC}) {
        ExactBuffer out(4);
        EXPECT_EQ(output_utf8_wchar(&st, inc, out.data(), out.size()), 4);
        EXPECT_EQ(st._errno, 0);
        EXPECT_EQ(out.all(), native(inc)) << std::hex << inc;
    }
}

// Four bytes are needed whatever the value, so even 0x41 does not fit in three.
TEST_F(Utf8Test, WritesNoWideCharacterWithoutFourBytesOfRoom) {
    for (size_t room = 0; room < 4; ++room) {
        st._errno = 0;
        ExactBuffer out(room);
        EXPECT_EQ(output_utf8_wchar(&st, 0x41, out.data(), out.size()), 0);
        EXPECT_EQ(st._errno, E2BIG);
        EXPECT_EQ(out.all(), ExactBuffer(room).all());
    }
}

// ---------------------------------------------------------------------------------------
// Mappings, private state, descriptor
// ---------------------------------------------------------------------------------------

TEST(Utf8Mapping, IncIsItsOwnUcs4Value) {
    for (uint32_t inc : {0x00u, 0x41u, 0xD800u, 0xFFFFu, 0x10FFFFu, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
        uint32_t ucs4 = UNTOUCHED;
        size_t ucs4_len = 0;
        // Both the result and the stored length count bytes, not values.
        EXPECT_EQ(dummy_inc_to_ucs4(&ucs4, &ucs4_len, inc), 4);
        EXPECT_EQ(ucs4, inc);
        EXPECT_EQ(ucs4_len, 4u);
    }
}

TEST(Utf8Mapping, NoCharacterIncHasNoUcs4Value) {
    uint32_t ucs4 = UNTOUCHED;
    // Neither 0 nor 4, so a length stored on the failing path would be noticed.
    size_t ucs4_len = 99;
    EXPECT_EQ(dummy_inc_to_ucs4(&ucs4, &ucs4_len, NO_CHAR_INC), -1);
    EXPECT_EQ(ucs4, UNTOUCHED);
    EXPECT_EQ(ucs4_len, 99u);
}

TEST(Utf8Mapping, EveryUcs4ValueIsItsOwnInc) {
    for (uint32_t value : {0x00u, 0x3Fu, 0xFFFDu, 0x110000u, 0xFFFFFFFFu}) {
        uint32_t inc = UNTOUCHED;
        // The length is passed in bytes and has to be that of exactly one value.
        EXPECT_EQ(dummy_ucs4_to_inc(&inc, &value, sizeof value), 4);
        EXPECT_EQ(inc, value);
    }
}

// A null pointer asks for a new block, which then belongs to the caller and is released with free.
TEST(Utf8Udata, AllocatesABlockWithItsStateBitsCleared) {
    void *udata = nullptr;
    ASSERT_EQ(init_unicode_udata(&udata), 1);
    ASSERT_NE(udata, nullptr);
    uint32_t first;
    memcpy(&first, udata, sizeof first);
    // Only the low 12 bits are checked; the other 20 may hold anything in a new block.
    EXPECT_EQ(first & 0xFFFu, 0u);
    free(udata);
}

// A block that is already there is reused, not replaced. With all bits set beforehand, clearing
// the low 12 leaves 0xFFFFF000, and the second word shows that nothing past the first is touched.
// The test needs the block to hold at least eight bytes.
TEST(Utf8Udata, ReinitialisingKeepsTheBlockAndClearsOnlyTheStateBits) {
    void *udata = nullptr;
    ASSERT_EQ(init_unicode_udata(&udata), 1);
    void *const block = udata;
    const uint32_t words[2] = {0xFFFFFFFF, 0x12345678};
    memcpy(block, words, sizeof words);
    EXPECT_EQ(init_unicode_udata(&udata), 1);
    EXPECT_EQ(udata, block);
    uint32_t after[2];
    memcpy(after, block, sizeof after);
    EXPECT_EQ(after[0], 0xFFFFF000u);
    EXPECT_EQ(after[1], 0x12345678u);
    free(udata);
}

TEST(Utf8Descriptor, BindsTheUtf8Operations) {
    EXPECT_EQ(utf8_desc.non_id_char_len, 4u);
    EXPECT_EQ(utf8_desc.non_id_char[0], 0xFFFDu);
    // Fatal on a mismatch, because the memcmp calls below read 16 bytes from each prefix.
    ASSERT_EQ(utf8_desc.non_id_prefix_len, 16u);
    ASSERT_EQ(utf8_desc.illegal_prefix_len, 16u);
    // The prefixes are made of 32-bit values, one per character, so four characters take the 16
    // bytes checked above.
    const uint32_t ni[] = {'N', 'I', '-', '-'};
    const uint32_t il[] = {'I', 'L', '-', '-'};
    EXPECT_EQ(memcmp(utf8_desc.non_id_prefix, ni, sizeof ni), 0);
    EXPECT_EQ(memcmp(utf8_desc.illegal_prefix, il, sizeof il), 0);
    ASSERT_NE(utf8_desc.hex_to_int, nullptr);
    EXPECT_EQ(utf8_desc.hex_to_int('a'), 10);
    // The low byte of 0x130 is 0x30, the digit '0'. An argument narrowed to a byte would give 0
    // instead of -1.
    EXPECT_EQ(utf8_desc.hex_to_int(0x130), -1);
    EXPECT_EQ(utf8_desc.init_udata, &init_unicode_udata);
    // The null entries mark operations this encoding does not supply, so code that goes through a
    // descriptor has to test them before calling.
    EXPECT_EQ(utf8_desc.save_udata, nullptr);
    EXPECT_EQ(utf8_desc.restore_udata, nullptr);
    EXPECT_EQ(utf8_desc.read_char, &read_utf8_char);
    EXPECT_EQ(utf8_desc.read_wchar, &read_utf8_wchar);
    EXPECT_EQ(utf8_desc.output_char, &output_utf8_char);
    EXPECT_EQ(utf8_desc.output_wchar, &output_utf8_wchar);
    EXPECT_EQ(utf8_desc.reset_shift_state, nullptr);
    EXPECT_EQ(utf8_desc.inc_to_ucs4, &dummy_inc_to_ucs4);
    EXPECT_EQ(utf8_desc.ucs4_to_inc, &dummy_ucs4_to_inc);
}

#ifndef NDEBUG
using Utf8DeathTest = Utf8Test;

// Built only without NDEBUG, as the checks are assertions. The DeathTest ending of the suite's
// name makes GoogleTest run it ahead of the others.
TEST_F(Utf8DeathTest, ReaderRefusesEmptyInputOrAPendingError) {
    ExactBuffer in(Bytes{0x41});
    uint32_t inc = 0;
    // Matched as a regular expression against the output of the dying process, so it has to change
    // together with the wording of the assertion.
    const char *condition = "st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0";
    EXPECT_DEATH(read_utf8_char(&st, in.data(), 0, &inc), condition);
    // Set in the parent process, from which the next death test starts. The input there is not
    // empty, so the pending error alone must trip the assertion.
    st._errno = EILSEQ;
    EXPECT_DEATH(read_utf8_char(&st, in.data(), in.size(), &inc), condition);
}

// The condition expected here says nothing of _errno, unlike the one for read_utf8_char.
TEST_F(Utf8DeathTest, WideReaderRefusesEmptyInput) {
    ExactBuffer in(Bytes{0x41});
    uint32_t inc = 0;
    EXPECT_DEATH(read_utf8_wchar(&st, in.data(), 0, &inc),
                 "st != NULL && inbuf != NULL && inbytesleft != 0");
}

// Passes 8 bytes where 4 are required, so several values have to be converted one call at a time.
TEST(Utf8MappingDeathTest, RefusesMoreThanOneUcs4Value) {
    const uint32_t values[2] = {0x41, 0x42};
    uint32_t inc = 0;
    EXPECT_DEATH(dummy_ucs4_to_inc(&inc, values, sizeof values), "ucs4_len == UCS4_VALUE_LEN");
}
#endif

} // namespace
