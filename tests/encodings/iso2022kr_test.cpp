// The ISO-2022-KR encoding: the private state, the writer with its shift reset, the reader
// with its record of raw bytes, and the descriptor.
#include "encodings/ISO2022-KR.h"

#include "byte_buffers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A value no operation under test produces, to see whether an inc was written.
constexpr uint32_t UNTOUCHED = 0x5A5A5A5A;
// Put in the bits 20-31 of a state word, which no operation may change.
constexpr unsigned UNUSED_BITS = 0xA5C;

// Gives the state as one integer, so that a comparison also covers the bits no field check looks
// at. It copies four bytes out of the struct, which must therefore be at least 32 bits wide;
// memcpy avoids reading it through a pointer of another type.
uint32_t word_of(const iso2022kr_states &state) {
    uint32_t word;
    memcpy(&word, &state, sizeof word);
    return word;
}

// The reference points into the heap block behind udata, so writing through it changes the state
// the operations see. It ends with the free of that block.
iso2022kr_states &live_state(void *udata) {
    return static_cast<iso2022kr_udata *>(udata)->curr_states;
}

// Gives every test one conversion state with two separate blocks, one for the reading side and one
// for the writing side. Both blocks have the same layout, though the reader and the writer each
// use their own fields of it.
class Iso2022KrTest : public testing::Test {
  protected:
    void SetUp() override {
        // Both pointers are null here because st is value-initialised before SetUp runs, and a
        // null pointer makes the init function allocate. A fatal failure in SetUp keeps the test
        // body from running on a missing block.
        ASSERT_EQ(init_iso2022kr_udata(&st.from_enc_udata), 1);
        ASSERT_EQ(init_iso2022kr_udata(&st.to_enc_udata), 1);
    }
    void TearDown() override {
        // The test owns the blocks and returns them with free. A test that frees one itself must
        // set the pointer to null, as free(NULL) does nothing.
        free(st.from_enc_udata);
        free(st.to_enc_udata);
    }

    iso2022kr_states &reader() { return live_state(st.from_enc_udata); }
    iso2022kr_states &writer() { return live_state(st.to_enc_udata); }

    generic_iconv_state st{};
};

// ---------------------------------------------------------------------------------------
// The private state
// ---------------------------------------------------------------------------------------

TEST(Iso2022KrUdata, StartsInTheInitialState) {
    void *udata = nullptr;
    ASSERT_EQ(init_iso2022kr_udata(&udata), 1);
    ASSERT_NE(udata, nullptr);
    const iso2022kr_states &state = live_state(udata);
    EXPECT_EQ(state._gstate, G0);
    EXPECT_EQ(state._last_gstate, G0);
    EXPECT_EQ(state._shift, 0u);
    EXPECT_EQ(state._designated, 0u);
    free(udata);
}

// Calling init with a pointer that is already set must reuse the block; a second allocation would
// leak the first and leave other holders of the pointer behind.
TEST(Iso2022KrUdata, ReinitialisingKeepsTheBlockAndClearsOnlyTheFourFields) {
    void *udata = nullptr;
    ASSERT_EQ(init_iso2022kr_udata(&udata), 1);
    void *const block = udata;
    // With every bit set beforehand, a cleared bit and a kept bit can be told apart afterwards.
    memset(block, 0xFF, sizeof(iso2022kr_udata));
    EXPECT_EQ(init_iso2022kr_udata(&udata), 1);
    EXPECT_EQ(udata, block);
    const iso2022kr_udata *ust = static_cast<const iso2022kr_udata *>(udata);
    // The four fields fill the low 20 bits and go to zero, which leaves 0xFFF00000. The saved word
    // is not part of the reset and stays all ones.
    EXPECT_EQ(word_of(ust->curr_states), 0xFFF00000u);
    EXPECT_EQ(word_of(ust->saved_states), 0xFFFFFFFFu);
    free(udata);
}

TEST(Iso2022KrUdata, RestorePutsBackTheWholeSavedWord) {
    void *udata = nullptr;
    ASSERT_EQ(init_iso2022kr_udata(&udata), 1);
    iso2022kr_udata *ust = static_cast<iso2022kr_udata *>(udata);
    // The initialiser follows the order of the fields: state, last state, shift, designated,
    // unused bits. No field has its initial value, so one that was not saved would show.
    ust->curr_states = {G2, G2, 1, 1, UNUSED_BITS};
    const uint32_t saved = word_of(ust->curr_states);
    save_iso2022kr_udata(udata);
    EXPECT_EQ(word_of(ust->saved_states), saved);

    // Changes the live word completely before the restore, the unused bits included; otherwise a
    // restore that did nothing would pass.
    ust->curr_states = {G0, G0, 0, 0, 0};
    restore_iso2022kr_udata(udata);
    EXPECT_EQ(word_of(ust->curr_states), saved);
    // Restoring copies and does not use up the saved word, so a second restore would give the same
    // state.
    EXPECT_EQ(word_of(ust->saved_states), saved);
    free(udata);
}

// ---------------------------------------------------------------------------------------
// output_iso2022kr_char
// ---------------------------------------------------------------------------------------

struct WriterState {
    // Nonzero while the output is shifted out, that is, after an SO with no SI since.
    unsigned shift;
    // Nonzero once the designator has been written. It stays set through shifts, which is why
    // ASCII after a double-byte character leads to (0, 1) and not (0, 0).
    unsigned designated;
};

// One call of the writer: the state before it, the inc, the complete output including any
// designator and shift byte, and the state after it. The length of bytes also fixes which sizes of
// room are too small.
struct WriteCase {
    const char *name;
    WriterState before;
    uint32_t inc;
    Bytes bytes;
    WriterState after;
};

// Every transition of the writer's (shift, designated) pair; (1, 0) does not occur.
const WriteCase write_cases[] = {
    {"ascii at the start", {0, 0}, 0x41, {0x41}, {0, 0}},
    {"nul at the start", {0, 0}, 0x00, {0x00}, {0, 0}},
    {"first double-byte character",
     {0, 0},
     0x3021,
     {0x1B, 0x24, 0x29, 0x43, 0x0E, 0x30, 0x21},
     {1, 1}},
    {"ascii after the designator", {0, 1}, 0x41, {0x41}, {0, 1}},
    {"double-byte character after ascii", {0, 1}, 0x3021, {0x0E, 0x30, 0x21}, {1, 1}},
    {"ascii after a double-byte character", {1, 1}, 0x41, {0x0F, 0x41}, {0, 1}},
    {"CR after a double-byte character", {1, 1}, 0x0D, {0x0F, 0x0D}, {0, 1}},
    {"nul after a double-byte character", {1, 1}, 0x00, {0x0F, 0x00}, {0, 1}},
    {"double-byte after double-byte", {1, 1}, 0x3022, {0x30, 0x22}, {1, 1}},
    {"lowest double-byte code", {1, 1}, 0x2121, {0x21, 0x21}, {1, 1}},
    {"highest double-byte code", {1, 1}, 0x7E7E, {0x7E, 0x7E}, {1, 1}},
};

class Iso2022KrWriteTest : public Iso2022KrTest, public testing::WithParamInterface<WriteCase> {
  protected:
    // The reader's fields and bits 20-31 share the word; the writer must leave them.
    void set_writer(WriterState state) {
        // Sets the whole word, so nothing of an earlier state remains.
        writer() = {G2, G2, state.shift, state.designated, UNUSED_BITS};
    }
};

TEST_P(Iso2022KrWriteTest, WritesAllOrNothing) {
    const WriteCase &c = GetParam();
    set_writer(c.before);
    const uint32_t before = word_of(writer());
    // Tries each size below the full output. The first double-byte character needs 4 + 1 + 2 = 7
    // bytes, so rooms 0 to 6 must fail, also those where the designator alone would fit.
    for (size_t room = 0; room < c.bytes.size(); ++room) {
        SCOPED_TRACE(testing::Message() << room << " bytes of room");
        st._errno = 0;
        ExactBuffer out(room);
        EXPECT_EQ(output_iso2022kr_char(&st, c.inc, out.data(), out.size()), 0);
        EXPECT_EQ(st._errno, E2BIG);
        EXPECT_EQ(out.all(), ExactBuffer(room).all());
        // A writer that marked the designator or the shift as done before finding the room too
        // small would leave it out on the retry. Comparing the whole word catches that.
        EXPECT_EQ(word_of(writer()), before);
    }

    // The last short attempt left E2BIG behind, and success is expected to show 0. The state is
    // not set again: the failed calls must have left it as it was.
    st._errno = 0;
    // The room is exactly the expected length, so the writer must not ask for a byte more than it
    // writes.
    ExactBuffer out(c.bytes.size());
    EXPECT_EQ(output_iso2022kr_char(&st, c.inc, out.data(), out.size()),
              static_cast<int>(c.bytes.size()));
    EXPECT_EQ(st._errno, 0);
    EXPECT_EQ(hex(out.all()), hex(c.bytes));
    EXPECT_EQ(writer()._shift, c.after.shift);
    EXPECT_EQ(writer()._designated, c.after.designated);
    EXPECT_EQ(writer()._gstate, G2);
    EXPECT_EQ(writer()._last_gstate, G2);
    EXPECT_EQ(writer()._unused, UNUSED_BITS);
}

// Makes a case's text usable as a test name, where gtest takes only letters, digits and
// underscores. Names must also stay unique within a suite after the change: "ESC $ at the end" and
// "ESC $ ) at the end" still differ, with three and five underscores after ESC.
std::string case_name(const char *text) {
    std::string name = text;
    // The cast is needed because isalnum is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Transitions, Iso2022KrWriteTest, testing::ValuesIn(write_cases),
                         [](const testing::TestParamInfo<WriteCase> &info) {
                             return case_name(info.param.name);
                         });

// Writes each inc into a buffer of exactly its size and appends what was written.
Bytes write_all(generic_iconv_state &st, std::initializer_list<uint32_t> incs) {
    Bytes written;
    for (uint32_t inc : incs) {
        // Seven bytes hold the longest output for one inc: four of designator, SO, and two of
        // character.
        unsigned char bytes[7];
        const int len = output_iso2022kr_char(&st, inc, bytes, sizeof bytes);
        // A length of 0 would mean that the writer refused the inc; the insert below then adds
        // nothing and the comparison in the caller fails too.
        EXPECT_GT(len, 0) << std::hex << inc;
        written.insert(written.end(), bytes, bytes + len);
    }
    return written;
}

// Ends the stream the way a caller does, with one byte of room, which is enough for SI. The result
// of 0 or 1 is the length, so the byte is read only when it was written.
Bytes reset_shift(generic_iconv_state &st) {
    unsigned char byte;
    const int len = reset_iso2022kr_shift_state(&st, &byte, 1);
    return Bytes(&byte, &byte + len);
}

// CR, LF and NUL pass through like letters, and as no SO was ever written the reset has nothing to
// undo.
TEST_F(Iso2022KrTest, AsciiTextIsWrittenWithoutDesignatorOrShiftFunctions) {
    EXPECT_EQ(hex(write_all(st, {'H', 'i', '\r', '\n', 0x00})), hex({'H', 'i', '\r', '\n', 0x00}));
    EXPECT_EQ(hex(reset_shift(st)), hex({}));
    EXPECT_EQ(st._errno, 0);
}

TEST_F(Iso2022KrTest, DesignatorIsWrittenOnceUntilTheStateIsReinitialised) {
    Bytes out = write_all(st, {0x3021, 0x3022, 0x41, 0x3023});
    EXPECT_EQ(hex(out), hex({0x1B, 0x24, 0x29, 0x43, 0x0E, 0x30, 0x21, 0x30, 0x22, 0x0F, 0x41, 0x0E,
                             0x30, 0x23}));
    // SI ends the shift but not the designation, so the next double-byte character needs only SO
    // in front of it.
    EXPECT_EQ(hex(reset_shift(st)), hex({0x0F}));
    EXPECT_EQ(hex(write_all(st, {0x3024})), hex({0x0E, 0x30, 0x24}));

    // SI has to be written before the state is reinitialised: init clears the shift field without
    // output, and the reader of the stream would be left shifted out.
    EXPECT_EQ(hex(reset_shift(st)), hex({0x0F}));
    // Clears the designated field in the same block, so the four bytes of the designator come
    // again with the next double-byte character.
    ASSERT_EQ(init_iso2022kr_udata(&st.to_enc_udata), 1);
    EXPECT_EQ(hex(write_all(st, {0x3025})), hex({0x1B, 0x24, 0x29, 0x43, 0x0E, 0x30, 0x25}));
}

// ---------------------------------------------------------------------------------------
// reset_iso2022kr_shift_state
// ---------------------------------------------------------------------------------------

struct ShiftResetCase {
    // One call of the shift reset. The error is what st must hold afterwards, which for a pending
    // error is that same error.
    const char *name;
    WriterState before;
    int pending_error;
    size_t room;
    Bytes bytes;
    int error;
    unsigned shift_after;
};

// Room matters only when there is an SI to write: {0, 1} with no room is no error, {1, 1} with no
// room is E2BIG. With an error already pending nothing is written and the shift stays, so the
// reset can still be done later.
const ShiftResetCase shift_reset_cases[] = {
    {"shifted out", {1, 1}, 0, 1, {0x0F}, 0, 0},
    {"shifted out without room", {1, 1}, 0, 0, {}, E2BIG, 1},
    {"shifted in after a double-byte character", {0, 1}, 0, 1, {}, 0, 0},
    {"shifted in without room", {0, 1}, 0, 0, {}, 0, 0},
    {"initial state", {0, 0}, 0, 1, {}, 0, 0},
    {"pending E2BIG", {1, 1}, E2BIG, 1, {}, E2BIG, 1},
    {"pending EILSEQ", {1, 1}, EILSEQ, 1, {}, EILSEQ, 1},
};

TEST_F(Iso2022KrTest, ShiftResetWritesSiOnlyWhenShiftedOut) {
    for (const ShiftResetCase &c : shift_reset_cases) {
        SCOPED_TRACE(c.name);
        // G2 in the reader's fields and the pattern in the unused bits show whether the reset
        // touches more than the shift.
        writer() = {G2, G2, c.before.shift, c.before.designated, UNUSED_BITS};
        st._errno = c.pending_error;
        ExactBuffer out(c.room);
        const int result = reset_iso2022kr_shift_state(&st, out.data(), out.size());
        EXPECT_EQ(result, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(st._errno, c.error);
        Bytes expected_out = c.bytes;
        // Fills the expectation up to the room with the buffer's filler. A case with one byte of
        // room and no output thus expects the filler byte to be intact.
        expected_out.resize(c.room, ExactBuffer::FILL);
        EXPECT_EQ(hex(out.all()), hex(expected_out));
        EXPECT_EQ(writer()._shift, c.shift_after);
        // The designation outlives the reset in every case; losing it would write the designator a
        // second time.
        EXPECT_EQ(writer()._designated, c.before.designated);
        EXPECT_EQ(writer()._gstate, G2);
        EXPECT_EQ(writer()._unused, UNUSED_BITS);
    }
}

// ---------------------------------------------------------------------------------------
// read_iso2022kr_char
// ---------------------------------------------------------------------------------------

struct ReaderState {
    // The part of the state word that the reader owns. It is settled, between two characters, when
    // both states are equal and the shift agrees with them.
    unsigned gstate;
    unsigned last_gstate;
    unsigned shift;
};
constexpr ReaderState IN_G0 = {G0, G0, 0};
constexpr ReaderState IN_G2 = {G2, G2, 1};

// What one call of the reader must give. The inc tells three outcomes apart: a character,
// NO_CHAR_INC where only shift functions or designators were consumed, and UNTOUCHED where the
// read failed with EILSEQ or EINVAL.
struct ReadStep {
    int result;
    int error;
    uint32_t inc;
    Bytes raw; // the raw-bytes record after the read
};

// The reads of one case run over its chunks in order, each read on what is left of the
// current chunk, the way the engine offers its input. Between reads the record is emptied
// after a character or an illegal sequence, as the engine does after handling one; after a
// read that gave no character it stays. EINVAL ends a case.
struct ReadCase {
    const char *name;
    std::vector<Bytes> chunks;
    std::vector<ReadStep> steps;
    ReaderState after;
    // The flags, the starting state and the starting record have defaults, so a row names them
    // only when it departs from hex replacement, G0 and an empty record.
    uint32_t flags = ILLEGAL_REPLACE_HEX;
    ReaderState before = IN_G0;
    Bytes raw_before = {};
};

constexpr unsigned char ESC = 0x1B, SO = 0x0E, SI = 0x0F;
#define DESIGNATOR 0x1B, 0x24, 0x29, 0x43
// A read of SO alone: no character, SO in the record.
const ReadStep SO_ALONE = {1, 0, NO_CHAR_INC, {SO}};

// Shift functions and designators are read together with a good character after them: the
// designator, SO, 30 and 21 make one read of 4 + 1 + 2 = 7 bytes. In front of anything else they
// are a read of their own, so SO 20 gives 1 byte without a character and then EILSEQ for 1 byte.
// The record is not a plain copy of the input: it holds at most one designator, then the shift in
// effect, then the bytes of the character, so SO SO 30 21 consumes 4 bytes and records 3.
const ReadCase read_cases[] = {
    // Single-byte characters.
    {"ascii", {{0x41}}, {{1, 0, 0x41, {0x41}}}, IN_G0},
    {"one character per read", {{0x41, 0x42}}, {{1, 0, 0x41, {0x41}}, {1, 0, 0x42, {0x42}}}, IN_G0},
    {"controls, space and DEL are characters in G0",
     {{0x00, 0x0D, 0x20, 0x7F}},
     {{1, 0, 0x00, {0x00}}, {1, 0, 0x0D, {0x0D}}, {1, 0, 0x20, {0x20}}, {1, 0, 0x7F, {0x7F}}},
     IN_G0},
    {"8-bit byte in G0",
     {{0x80, 0x41}},
     {{1, EILSEQ, UNTOUCHED, {0x80}}, {1, 0, 0x41, {0x41}}},
     IN_G0},
    {"FF in G0", {{0xFF}}, {{1, EILSEQ, UNTOUCHED, {0xFF}}}, IN_G0},

    // Designators and shift functions, with and without a character after them.
    {"designator, SO and a double-byte character",
     {{DESIGNATOR, SO, 0x30, 0x21}},
     {{7, 0, 0x3021, {DESIGNATOR, SO, 0x30, 0x21}}},
     IN_G2},
    {"record kept for non-identical hex replacement too",
     {{DESIGNATOR, SO, 0x30, 0x21}},
     {{7, 0, 0x3021, {DESIGNATOR, SO, 0x30, 0x21}}},
     IN_G2,
     NON_ID_REPLACE_HEX},
    {"no record without a hex replacement flag",
     {{DESIGNATOR, SO, 0x30, 0x21}},
     {{7, 0, 0x3021, {}}},
     IN_G2,
     ILLEGAL_DISCARD | ILLEGAL_REPLACE_CHAR | NON_ID_DISCARD | ILLEGAL_RESTORE_HEX},
    {"designator alone", {{DESIGNATOR}}, {{4, 0, NO_CHAR_INC, {DESIGNATOR}}}, IN_G0},
    {"SO alone", {{SO}}, {{1, 0, NO_CHAR_INC, {SO}}}, IN_G2},
    {"SI alone", {{SI}}, {{1, 0, NO_CHAR_INC, {SI}}}, IN_G0},
    {"SI alone in G2", {{SI}}, {{1, 0, NO_CHAR_INC, {SI}}}, IN_G0, ILLEGAL_REPLACE_HEX, IN_G2},
    {"repeated SO recorded once",
     {{SO, SO, 0x30, 0x21}},
     {{4, 0, 0x3021, {SO, 0x30, 0x21}}},
     IN_G2},
    {"the shift byte recorded is the one in effect",
     {{SO, SI, 0x41}},
     {{3, 0, 0x41, {SI, 0x41}}},
     IN_G0},
    {"repeated designator recorded once",
     {{DESIGNATOR, DESIGNATOR, 0x41}},
     {{9, 0, 0x41, {DESIGNATOR, 0x41}}},
     IN_G0},
    {"an illegal byte after a designator in G2 is read in G2",
     {{SO, DESIGNATOR, 0x80, 0x30, 0x21}},
     {{5, 0, NO_CHAR_INC, {DESIGNATOR, SO}},
      {1, EILSEQ, UNTOUCHED, {DESIGNATOR, SO, 0x80}},
      {2, 0, 0x3021, {0x30, 0x21}}},
     IN_G2},
    {"a designator in G2 keeps the reader shifted out",
     {{SO, DESIGNATOR, 0x41, 0x42}},
     {{7, 0, 0x4142, {DESIGNATOR, SO, 0x41, 0x42}}},
     IN_G2},
    {"a designator in G0 keeps the reader shifted in",
     {{SO, SI, DESIGNATOR, 0x41}},
     {{7, 0, 0x41, {DESIGNATOR, SI, 0x41}}},
     IN_G0},

    // Double-byte characters.
    {"two double-byte characters",
     {{SO, 0x30, 0x21, 0x7E, 0x7E}},
     {{3, 0, 0x3021, {SO, 0x30, 0x21}}, {2, 0, 0x7E7E, {0x7E, 0x7E}}},
     IN_G2},
    {"lowest and highest bytes",
     {{SO, 0x21, 0x21, 0x21, 0x7E, 0x7E, 0x21}},
     {{3, 0, 0x2121, {SO, 0x21, 0x21}}, {2, 0, 0x217E, {0x21, 0x7E}}, {2, 0, 0x7E21, {0x7E, 0x21}}},
     IN_G2},
    {"SI after a double-byte character is read with the next character",
     {{SO, 0x30, 0x21, SI, 0x41}},
     {{3, 0, 0x3021, {SO, 0x30, 0x21}}, {2, 0, 0x41, {SI, 0x41}}},
     IN_G0},
    {"SI after the last double-byte character is a read of its own",
     {{SO, 0x30, 0x21, SI}},
     {{3, 0, 0x3021, {SO, 0x30, 0x21}}, {1, 0, NO_CHAR_INC, {SI}}},
     IN_G0},

    // Illegal bytes in G2, alone and after a first byte. The shift function in front of a
    // bad sequence is a read of its own, so that the error is reported at the sequence.
    {"space in G2", {{SO, 0x20}}, {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x20}}}, IN_G2},
    {"CR in G2", {{SO, 0x0D}}, {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x0D}}}, IN_G2},
    {"DEL in G2", {{SO, 0x7F}}, {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x7F}}}, IN_G2},
    {"8-bit byte in G2", {{SO, 0x80}}, {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x80}}}, IN_G2},
    {"reading goes on in G2 after an illegal byte",
     {{SO, 0x20, 0x30, 0x21}},
     {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x20}}, {2, 0, 0x3021, {0x30, 0x21}}},
     IN_G2},
    // A byte that cannot be a second byte ends the illegal sequence of the first byte
    // alone and is read again as what it is.
    {"first byte, then a space",
     {{SO, 0x30, 0x20}},
     {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x30}}, {1, EILSEQ, UNTOUCHED, {0x20}}},
     IN_G2},
    {"first byte, then SI, which shifts in",
     {{SO, 0x30, SI, 0x41, 0x42}},
     {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x30}}, {2, 0, 0x41, {SI, 0x41}}, {1, 0, 0x42, {0x42}}},
     IN_G0},
    {"first byte, then SO",
     {{SO, 0x30, SO, 0x30, 0x21}},
     {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x30}}, {3, 0, 0x3021, {SO, 0x30, 0x21}}},
     IN_G2},
    {"first byte, then a designator",
     {{SO, 0x30, DESIGNATOR, 0x30, 0x21}},
     {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x30}}, {6, 0, 0x3021, {DESIGNATOR, 0x30, 0x21}}},
     IN_G2},
    {"first byte, then ESC at the end",
     {{SO, 0x30, ESC}},
     {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x30}}, {0, EINVAL, UNTOUCHED, {}}},
     IN_G2},
    {"first byte, then an 8-bit byte",
     {{SO, 0x30, 0xA1}},
     {SO_ALONE, {1, EILSEQ, UNTOUCHED, {SO, 0x30}}, {1, EILSEQ, UNTOUCHED, {0xA1}}},
     IN_G2},

    // A pair without a character: the shift function in front of it is a read of its own,
    // so that the error that its mapping gives stands at the pair.
    {"a pair without a character after SO",
     {{SO, 0x2F, 0x6F}},
     {SO_ALONE, {2, 0, 0x2F6F, {SO, 0x2F, 0x6F}}},
     IN_G2},

    // ESC not followed by the designator: ESC and one byte are illegal.
    {"ESC, then a letter", {{ESC, 0x41}}, {{2, EILSEQ, UNTOUCHED, {ESC, 0x41}}}, IN_G0},
    {"ESC $ ) D",
     {{ESC, 0x24, 0x29, 0x44}},
     {{2, EILSEQ, UNTOUCHED, {ESC, 0x24}}, {1, 0, 0x29, {0x29}}, {1, 0, 0x44, {0x44}}},
     IN_G0},
    {"ESC $ and a wrong last byte",
     {{ESC, 0x24, 0x58}},
     {{2, EILSEQ, UNTOUCHED, {ESC, 0x24}}, {1, 0, 0x58, {0x58}}},
     IN_G0},
    {"ESC ESC",
     {{ESC, ESC, 0x24}},
     {{2, EILSEQ, UNTOUCHED, {ESC, ESC}}, {1, 0, 0x24, {0x24}}},
     IN_G0},
    {"ESC in G2, then a letter",
     {{SO, ESC, 0x41}},
     {SO_ALONE, {2, EILSEQ, UNTOUCHED, {SO, ESC, 0x41}}},
     IN_G2},

    // Input that ends inside a sequence: nothing consumed, the record left alone.
    {"ESC at the end", {{ESC}}, {{0, EINVAL, UNTOUCHED, {}}}, IN_G0},
    {"ESC $ at the end", {{ESC, 0x24}}, {{0, EINVAL, UNTOUCHED, {}}}, IN_G0},
    {"ESC $ ) at the end", {{ESC, 0x24, 0x29}}, {{0, EINVAL, UNTOUCHED, {}}}, IN_G0},
    {"ESC at the end in G2", {{SO, ESC}}, {SO_ALONE, {0, EINVAL, UNTOUCHED, {SO}}}, IN_G2},
    {"first byte at the end", {{SO, 0x30}}, {SO_ALONE, {0, EINVAL, UNTOUCHED, {SO}}}, IN_G2},
    {"incomplete input leaves the record alone",
     {{SO}, {0x30}},
     {{1, 0, NO_CHAR_INC, {SO}}, {0, EINVAL, UNTOUCHED, {SO}}},
     IN_G2},

    // The record of a read that gave no character carries into the next one.
    {"designator and SO carried into the next character's record",
     {{DESIGNATOR, SO}, {0x30, 0x21}},
     {{5, 0, NO_CHAR_INC, {DESIGNATOR, SO}}, {2, 0, 0x3021, {DESIGNATOR, SO, 0x30, 0x21}}},
     IN_G2},
    {"designator alone carried",
     {{DESIGNATOR}, {0x41}},
     {{4, 0, NO_CHAR_INC, {DESIGNATOR}}, {1, 0, 0x41, {DESIGNATOR, 0x41}}},
     IN_G0},
    {"a carried SO is recorded as the shift now in effect",
     {{SO}, {SI, 0x41}},
     {{1, 0, NO_CHAR_INC, {SO}}, {2, 0, 0x41, {SI, 0x41}}},
     IN_G0},
    {"a carried SO precedes an illegal byte",
     {{SO}, {0x20}},
     {{1, 0, NO_CHAR_INC, {SO}}, {1, EILSEQ, UNTOUCHED, {SO, 0x20}}},
     IN_G2},
    {"an earlier record keeps its leading designator",
     {{0x42}},
     {{1, 0, 0x42, {DESIGNATOR, 0x42}}},
     IN_G0,
     ILLEGAL_REPLACE_HEX,
     IN_G0,
     {DESIGNATOR, 0x41}},
    {"a shift byte anywhere in an earlier record keeps the shift",
     {{0x30, 0x22}},
     {{2, 0, 0x3022, {SO, 0x30, 0x22}}},
     IN_G2,
     ILLEGAL_REPLACE_HEX,
     IN_G2,
     {0x41, SI}},
    {"a designator inside an earlier record is not kept",
     {{0x42}},
     {{1, 0, 0x42, {0x42}}},
     IN_G0,
     ILLEGAL_REPLACE_HEX,
     IN_G0,
     {0x41, DESIGNATOR}},
    {"an earlier record of plain bytes is replaced",
     {{0x42}},
     {{1, 0, 0x42, {0x42}}},
     IN_G0,
     NON_ID_REPLACE_HEX,
     IN_G0,
     {0x30, 0x21}},
};

#undef DESIGNATOR

// Runs one ReadCase as a test of its own. The fixture gives each case fresh blocks, so no state
// passes from case to case.
class Iso2022KrReadTest : public Iso2022KrTest, public testing::WithParamInterface<ReadCase> {
  protected:
    // Takes only the first raw_len bytes, since what lies behind them is left over from earlier
    // reads.
    Bytes raw_record() const { return Bytes(st.raw_bytes, st.raw_bytes + st.raw_len); }

    // Runs the reads of c; returns at the first fatal failure.
    void run(const ReadCase &c) {
        size_t step = 0;
        for (const Bytes &chunk : c.chunks) {
            for (size_t pos = 0; pos < chunk.size();) {
                // Must come before the step is indexed, as a reader that consumes less than
                // expected makes more reads than the table has.
                ASSERT_LT(step, c.steps.size()) << "more reads than expected";
                const ReadStep &expected = c.steps[step];
                SCOPED_TRACE(testing::Message() << "read " << step + 1);
                ++step;
                // Copies the rest of the chunk into a buffer of its own for each read, so that the
                // input ends where the chunk ends and the reader is told no more than that.
                ExactBuffer in(Bytes(chunk.begin() + static_cast<ptrdiff_t>(pos), chunk.end()));
                uint32_t inc = UNTOUCHED;
                // The reader asserts that no error is pending, so the one of the read before has
                // to go first.
                st._errno = 0;
                const int result = read_iso2022kr_char(&st, in.data(), in.size(), &inc);
                EXPECT_EQ(result, expected.result);
                EXPECT_EQ(st._errno, expected.error);
                EXPECT_EQ(inc, expected.inc);
                // Has to be compared before the record is emptied further down.
                EXPECT_EQ(hex(raw_record()), hex(expected.raw));
                // Nothing was consumed, so the same read would repeat forever. The state is not
                // restored here, and the check of the final state therefore shows that the reader
                // itself leaves no half-read sequence in it.
                if (st._errno == EINVAL) {
                    EXPECT_EQ(step, c.steps.size()) << "reads expected after EINVAL";
                    return;
                }
                // A read that neither consumes nor reports EINVAL would keep this loop from
                // ending.
                ASSERT_GT(result, 0);
                pos += static_cast<size_t>(result);
                // An illegal sequence leaves inc at UNTOUCHED, which differs from NO_CHAR_INC, so
                // it empties the record just as a character does. Only a read of functions alone
                // keeps it for the next one.
                if (inc != NO_CHAR_INC)
                    st.raw_len = 0;
            }
        }
        // Without this a reader that consumed several expected steps in one call could pass.
        EXPECT_EQ(step, c.steps.size()) << "fewer reads than expected";
    }
};

TEST_P(Iso2022KrReadTest, ReadsCharactersAndRecordsTheirRawBytes) {
    const ReadCase &c = GetParam();
    // The flags decide whether a record is kept at all: either hex replacement flag turns it on,
    // while discarding or replacing by a character does not.
    st.flags = c.flags;
    // _designated belongs to the writer and bits 20-31 to nobody: the reader leaves them.
    reader() = {c.before.gstate, c.before.last_gstate, c.before.shift, 1, UNUSED_BITS};
    // The record is a fixed array inside the state, so a row with a longer starting record has to
    // stop here, before the copy.
    ASSERT_LE(c.raw_before.size(), sizeof st.raw_bytes);
    std::copy(c.raw_before.begin(), c.raw_before.end(), st.raw_bytes);
    st.raw_len = c.raw_before.size();

    // A failed ASSERT inside run returns only from run. The macro stops the test as well, before
    // the final state of an unfinished case is compared.
    ASSERT_NO_FATAL_FAILURE(run(c));
    EXPECT_EQ(reader()._gstate, c.after.gstate);
    EXPECT_EQ(reader()._last_gstate, c.after.last_gstate);
    EXPECT_EQ(reader()._shift, c.after.shift);
    EXPECT_EQ(reader()._designated, 1u);
    EXPECT_EQ(reader()._unused, UNUSED_BITS);
}

// Registers every row as a separate test named after its text, so one failing row does not hide
// the others.
INSTANTIATE_TEST_SUITE_P(Cases, Iso2022KrReadTest, testing::ValuesIn(read_cases),
                         [](const testing::TestParamInfo<ReadCase> &info) {
                             return case_name(info.param.name);
                         });

// The flags stay 0 from the fixture, so no hex replacement is asked for. The inputs take the four
// ways through the reader that would otherwise record bytes: a designator, SO with a character, an
// illegal byte, and ESC with a wrong follower.
TEST_F(Iso2022KrTest, WithoutAHexReplacementFlagTheRecordIsLeftAlone) {
    const Bytes inputs[] = {{0x1B, 0x24, 0x29, 0x43}, {0x0E, 0x30, 0x21}, {0x80}, {0x1B, 0x41}};
    for (const Bytes &bytes : inputs) {
        // The second input leaves the reader shifted out; starting over gives each input G0 again.
        ASSERT_EQ(init_iso2022kr_udata(&st.from_enc_udata), 1);
        st._errno = 0;
        // Fills the whole array, not just the three bytes that count, so that a write behind
        // raw_len is seen too.
        memset(st.raw_bytes, 0xEE, sizeof st.raw_bytes);
        st.raw_len = 3;
        ExactBuffer in(bytes);
        uint32_t inc = UNTOUCHED;
        EXPECT_GT(read_iso2022kr_char(&st, in.data(), in.size(), &inc), 0) << hex(bytes);
        EXPECT_EQ(st.raw_len, 3u) << hex(bytes);
        for (unsigned char byte : st.raw_bytes)
            ASSERT_EQ(byte, 0xEE) << hex(bytes);
    }
}

// ---------------------------------------------------------------------------------------
// The reader over streams cut anywhere
// ---------------------------------------------------------------------------------------

struct Decoded {
    // One thing the engine would handle: a character or an illegal sequence, with the raw bytes
    // recorded for it. Reads that gave no character do not appear, as their number depends on
    // where the stream is cut. The defaulted comparison covers all three members and lets whole
    // vectors be compared.
    bool illegal;
    uint32_t inc;
    Bytes raw;
    bool operator==(const Decoded &) const = default;
};

// Lets gtest print the value when a comparison fails. It is found by argument-dependent lookup and
// so has to stand in the namespace of Decoded.
void PrintTo(const Decoded &d, std::ostream *os) {
    if (d.illegal)
        *os << "illegal";
    else
        *os << "0x" << std::hex << d.inc;
    *os << " [" << hex(d.raw) << "]";
}

// A stream with double-byte runs, shift functions and illegal sequences.
const Bytes streams[] = {
    {0x1B, 0x24, 0x29, 0x43, 0x0E, 0x30, 0x21, 0x30, 0x22, 0x0F, 0x41, 0x42, 0x0D, 0x0A, 0x0E, 0x7E,
     0x7E, 0x0F},
    {0x41, 0x1B, 0x24, 0x29, 0x43, 0x42, 0x0E, 0x21, 0x21, 0x0F, 0x0E, 0x0F, 0x43},
    {0x0E, 0x20, 0x30, 0x21, 0x1B, 0x24, 0x29, 0x44, 0x0E, 0x30, 0x0F,
     0x41, 0x42, 0x0F, 0x80, 0x1B, 0x24, 0x29, 0x43, 0x41, 0x1B, 0x41},
};

// Holds the decoding loop for cut streams and the reader's state word at the end of the last run,
// which is compared along with the output.
class Iso2022KrStreamTest : public Iso2022KrTest {
  protected:
    // Reads stream offered in chunks that end at cuts (ascending, the last one the stream's
    // size), the way the engine does: the udata is saved before each read and restored on
    // EINVAL, and the unread rest is offered again in front of the next chunk.
    std::vector<Decoded> decode(const Bytes &stream, const std::vector<size_t> &cuts) {
        // Starts each run from G0 in the same block. The raw record lies outside that block, so it
        // has to be emptied separately.
        EXPECT_EQ(init_iso2022kr_udata(&st.from_enc_udata), 1);
        st.raw_len = 0;
        std::vector<Decoded> decoded;
        Bytes pending;
        size_t from = 0;
        for (size_t cut : cuts) {
            // Appends the next chunk to what the last one left unread. With a cut after 1B 24,
            // those two bytes wait here until 29 43 completes the designator.
            pending.insert(pending.end(), stream.begin() + static_cast<ptrdiff_t>(from),
                           stream.begin() + static_cast<ptrdiff_t>(cut));
            from = cut;
            ExactBuffer in(pending);
            size_t pos = 0;
            while (pos < in.size()) {
                // Saving before every read, not once per chunk, makes a restore undo only the
                // incomplete read and keep the shifts of the reads before it.
                save_iso2022kr_udata(st.from_enc_udata);
                st._errno = 0;
                // Starts as NO_CHAR_INC, so a read that does not set it is never taken for a
                // character.
                uint32_t inc = NO_CHAR_INC;
                const int result = read_iso2022kr_char(&st, in.data() + pos, in.size() - pos, &inc);
                if (st._errno == EINVAL) {
                    // The unread bytes will be offered again from their start, so the state has to
                    // be the one from before them. The break leaves pos at the first of these
                    // bytes.
                    restore_iso2022kr_udata(st.from_enc_udata);
                    break;
                }
                const Bytes raw(st.raw_bytes, st.raw_bytes + st.raw_len);
                if (st._errno == EILSEQ || inc != NO_CHAR_INC) {
                    // An illegal sequence gives no inc, so 0 stands in its place and equal
                    // sequences compare equal.
                    decoded.push_back({st._errno == EILSEQ, st._errno == EILSEQ ? 0 : inc, raw});
                    // Emptied only after something was handled. A designator at the end of a chunk
                    // thus stays in the record and joins the character of the next chunk, as in an
                    // uncut stream.
                    st.raw_len = 0;
                }
                pos += static_cast<size_t>(result);
            }
            // The temporary is built from the old contents before it replaces them.
            pending = Bytes(pending.begin() + static_cast<ptrdiff_t>(pos), pending.end());
        }
        // The streams end at complete sequences, so bytes left over mean that the reader waited
        // for input it did not need.
        EXPECT_TRUE(pending.empty()) << hex(pending);
        final_state = word_of(reader());
        return decoded;
    }

    uint32_t final_state = 0;
};

// Compares each cut run with the uncut one: the same characters and errors, the same raw bytes for
// each, and the same state at the end.
TEST_F(Iso2022KrStreamTest, CutsDoNotChangeWhatIsRead) {
    st.flags = ILLEGAL_REPLACE_HEX;
    for (const Bytes &stream : streams) {
        SCOPED_TRACE(hex(stream));
        const std::vector<Decoded> whole = decode(stream, {stream.size()});
        // Must be kept now, since every later call of decode overwrites final_state.
        const uint32_t whole_state = final_state;
        // Two empty results would compare equal, and the test would then show nothing.
        ASSERT_FALSE(whole.empty());
        // Takes every cut inside the stream, so each sequence is split at each of its bytes. A cut
        // at 0 or at the size would only repeat the uncut run.
        for (size_t cut = 1; cut < stream.size(); ++cut) {
            EXPECT_EQ(decode(stream, {cut, stream.size()}), whole) << "cut after " << cut;
            EXPECT_EQ(final_state, whole_state) << "cut after " << cut;
        }
        // With a chunk per byte, an incomplete sequence is offered again several times. A
        // designator fails with EINVAL after 1, 2 and 3 bytes before the fourth completes it.
        std::vector<size_t> every_byte;
        for (size_t cut = 1; cut <= stream.size(); ++cut)
            every_byte.push_back(cut);
        EXPECT_EQ(decode(stream, every_byte), whole) << "one byte at a time";
        EXPECT_EQ(final_state, whole_state);
    }
}

// ---------------------------------------------------------------------------------------
// The reader's steps for a fast path
// ---------------------------------------------------------------------------------------

TEST(Iso2022KrReaderSteps, OnlyAReaderBetweenCharactersIsSettledAndCommittingKeepsOtherBits) {
    // A state word, whether the reader counts as settled in it, and which shift it is then in;
    // shifted_out has no meaning for an unsettled word.
    struct state_case {
        iso2022kr_states word;
        bool settled;
        bool shifted_out;
    };
    // Only two shapes are settled: both states G0 with shift 0, and both G2 with shift 1. The
    // others have one field that disagrees or stand inside an escape sequence or a character. The
    // designated bit is 1 in one settled row and 0 in the other, as it plays no part.
    const state_case cases[] = {
        {{G0, G0, 0, 1, UNUSED_BITS}, true, false},
        {{G2, G2, 1, 0, UNUSED_BITS}, true, true},
        {{G2, G0, 1, 1, UNUSED_BITS}, false, false},
        {{G0, G0, 1, 1, UNUSED_BITS}, false, false},
        {{G2, G2, 0, 1, UNUSED_BITS}, false, false},
        {{ESC_SEEN, G0, 0, 1, UNUSED_BITS}, false, false},
        {{G2_FIRST_BYTE, G2, 1, 1, UNUSED_BITS}, false, false},
    };
    iso2022kr_udata udata{};
    for (const state_case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << word_of(c.word));
        udata.curr_states = c.word;
        // Starts as the opposite of the expected value, so the check passes only if the function
        // really sets it.
        iso2022kr_reader now{!c.shifted_out};
        ASSERT_EQ(iso2022kr_settled_reader(&udata, &now), c.settled);
        if (c.settled) {
            EXPECT_EQ(now.shifted_out, c.shifted_out);
        }
        // Commits both shifts onto every word, the unsettled ones too: the outcome must depend
        // only on the shift given and not on the reader fields found there.
        for (const bool shifted_out : {false, true}) {
            udata.curr_states = c.word;
            // A value unlike any that the commit writes to the live word, to show that the saved
            // word is left alone.
            udata.saved_states = {G2_FIRST_BYTE, G0, 0, 0, 0};
            const uint32_t saved = word_of(udata.saved_states);
            iso2022kr_commit_reader(&udata, {shifted_out});
            const iso2022kr_states &w = udata.curr_states;
            EXPECT_EQ(w._gstate, shifted_out ? G2 : G0);
            EXPECT_EQ(w._last_gstate, w._gstate);
            EXPECT_EQ(w._shift, shifted_out ? 1u : 0u);
            EXPECT_EQ(w._designated, c.word._designated);
            EXPECT_EQ(w._unused, UNUSED_BITS);
            EXPECT_EQ(word_of(udata.saved_states), saved);
            // A committed state has to be accepted as settled with the same shift, so the fast
            // path and the reader can take turns on one block.
            ASSERT_TRUE(iso2022kr_settled_reader(&udata, &now));
            EXPECT_EQ(now.shifted_out, shifted_out);
        }
    }
}

// Inputs that start with shift functions and designators, or with something like them.
const Bytes function_cases[] = {
    {0x41},
    {0x30, 0x21},
    {0x0E, 0x30, 0x21},
    {0x0F, 0x41},
    {0x0E, 0x0F, 0x41},
    {0x0F, 0x0E, 0x0F, 0x0E, 0x30, 0x21},
    {0x0E, 0x0E},
    {0x1B, 0x24, 0x29, 0x43, 0x41},
    {0x1B, 0x24, 0x29, 0x43, 0x0E, 0x30, 0x21},
    {0x0E, 0x1B, 0x24, 0x29, 0x43, 0x1B, 0x24, 0x29, 0x43, 0x0F, 0x41},
    {0x1B, 0x24, 0x29, 0x44, 0x41},
    {0x1B, 0x24, 0x29},
    {0x0E, 0x1B, 0x24},
    {0x0F, 0x1B, 0x41},
    {0x0E, 0x30},
    {0x0E, 0x80},
    {0x0F, 0x80},
    {0x0E, 0x7E, 0x7E},
};

// The fast path's step takes exactly the shift functions and designators that the reader
// reads in front of what follows them, and leaves the shift state the reader leaves.
TEST_F(Iso2022KrTest, TheFunctionsStepTakesWhatTheReaderTakesInFrontOfACharacter) {
    // Each input runs from both shifts, as the same bytes differ in meaning: 30 21 is one
    // character when shifted out, but 30 alone is the first when shifted in.
    for (const bool shifted_out : {false, true}) {
        for (const Bytes &bytes : function_cases) {
            SCOPED_TRACE(testing::Message() << hex(bytes) << (shifted_out ? " shifted out" : ""));
            ExactBuffer in(bytes);
            // The step works on this small value and updates its shift as it goes; the block in st
            // is not involved until the reader runs.
            iso2022kr_reader r{shifted_out};
            const unsigned char *const p =
                iso2022kr_take_functions(r, in.data(), in.data() + in.size());
            const auto taken = static_cast<size_t>(p - in.data());

            // Puts the real reader into the same starting shift. This is needed for every input,
            // because the one before may have left another.
            iso2022kr_commit_reader(st.from_enc_udata, {shifted_out});
            st._errno = 0;
            uint32_t inc = NO_CHAR_INC;
            const int n = read_iso2022kr_char(&st, in.data(), in.size(), &inc);
            // The reader reports an error only when it stands at the start of the input, since
            // functions in front of a bad sequence are a read of their own. So there was nothing
            // for the step to take: 1B 24 29 44 gives EILSEQ and taken is 0.
            if (st._errno != 0) {
                EXPECT_EQ(taken, 0u);
                continue;
            }
            // The reader's count includes a character if it found one, and the shift after the
            // functions decides its width. From G0, 0E 30 21 has 1 byte taken and 2 of character
            // against 3 read; for 0E 80 both sides are 1, as no character follows.
            const size_t char_len = inc == NO_CHAR_INC ? 0 : r.shifted_out ? 2 : 1;
            EXPECT_EQ(taken + char_len, static_cast<size_t>(n));
            // Starts opposite to what is expected, so a value that was never set does not pass.
            iso2022kr_reader after{!r.shifted_out};
            ASSERT_TRUE(iso2022kr_settled_reader(st.from_enc_udata, &after));
            EXPECT_EQ(after.shifted_out, r.shifted_out);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The descriptor
// ---------------------------------------------------------------------------------------

TEST(Iso2022KrDescriptor, BindsTheIso2022KrOperations) {
    // The lengths count bytes, not characters: one 32-bit inc is 4, and the four incs of a prefix
    // are 16.
    EXPECT_EQ(iso2022kr_desc.non_id_char_len, 4u);
    EXPECT_EQ(iso2022kr_desc.non_id_char[0], uint32_t{'?'});
    // Fatal because the memcmp below reads 16 bytes from each prefix.
    ASSERT_EQ(iso2022kr_desc.non_id_prefix_len, 16u);
    ASSERT_EQ(iso2022kr_desc.illegal_prefix_len, 16u);
    const uint32_t ni[] = {'N', 'I', '-', '-'};
    const uint32_t il[] = {'I', 'L', '-', '-'};
    EXPECT_EQ(memcmp(iso2022kr_desc.non_id_prefix, ni, sizeof ni), 0);
    EXPECT_EQ(memcmp(iso2022kr_desc.illegal_prefix, il, sizeof il), 0);
    // The slot is called right after this, so a null pointer has to end the test here.
    ASSERT_NE(iso2022kr_desc.hex_to_int, nullptr);
    EXPECT_EQ(iso2022kr_desc.hex_to_int('F'), 15);
    EXPECT_EQ(iso2022kr_desc.hex_to_int('G'), -1);
    EXPECT_EQ(iso2022kr_desc.init_udata, &init_iso2022kr_udata);
    EXPECT_EQ(iso2022kr_desc.save_udata, &save_iso2022kr_udata);
    EXPECT_EQ(iso2022kr_desc.restore_udata, &restore_iso2022kr_udata);
    EXPECT_EQ(iso2022kr_desc.read_char, &read_iso2022kr_char);
    // The encoding has no wide forms, so both wide slots are null and a caller has to check them
    // before a call.
    EXPECT_EQ(iso2022kr_desc.read_wchar, nullptr);
    EXPECT_EQ(iso2022kr_desc.output_char, &output_iso2022kr_char);
    EXPECT_EQ(iso2022kr_desc.output_wchar, nullptr);
    // Filled because the output can end shifted out and then needs a closing SI.
    EXPECT_EQ(iso2022kr_desc.reset_shift_state, &reset_iso2022kr_shift_state);
    EXPECT_EQ(iso2022kr_desc.inc_to_ucs4, &iso2022kr_inc_to_ucs4);
    EXPECT_EQ(iso2022kr_desc.ucs4_to_inc, &ucs4_to_iso2022kr_inc);
}

// ---------------------------------------------------------------------------------------
// Preconditions
// ---------------------------------------------------------------------------------------

#ifndef NDEBUG
using Iso2022KrDeathTest = Iso2022KrTest;

// Both calls have to stop at the same assertion, one for a length of 0 and one for an error left
// from before. EXPECT_DEATH runs the call in a child process, so the test goes on afterwards with
// its own state intact.
TEST_F(Iso2022KrDeathTest, ReaderRefusesEmptyInputOrAPendingError) {
    ExactBuffer in(Bytes{0x41});
    uint32_t inc = 0;
    // Searched for in the assertion message, so it has to follow the wording of the reader's
    // assert exactly, spaces included.
    const char *condition = "st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0";
    EXPECT_DEATH(read_iso2022kr_char(&st, in.data(), 0, &inc), condition);
    st._errno = EILSEQ;
    EXPECT_DEATH(read_iso2022kr_char(&st, in.data(), in.size(), &inc), condition);
}

TEST_F(Iso2022KrDeathTest, ShiftResetRequiresTheTargetState) {
    free(st.to_enc_udata);
    // The null pointer is what the test is about, and it also keeps TearDown from freeing the
    // block a second time.
    st.to_enc_udata = nullptr;
    unsigned char out[1];
    EXPECT_DEATH(reset_iso2022kr_shift_state(&st, out, sizeof out), "ust");
}
#endif

} // namespace
