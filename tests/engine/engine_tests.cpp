// The engine's conversion loop, reset and open/close, driven through a toy encoding pair
// so that every path is exercised independently of the real encodings.
#include "engine/engine_harness.h"
#include "engine/toy_encoding.h"

#include <gtest/gtest.h>

namespace {

// SO and SI are std::string, not char, so that they join with literals through + in the expected
// outputs below.
const std::string SO(1, '\x0E');
const std::string SI(1, '\x0F');

struct loop_case {
    // Becomes the test's name suffix through the lambda at the end of the table, so it must be
    // unique and hold just letters, digits and underscores.
    const char *name;
    std::string input;
    // In order: the bytes written, the call's result, errno, and the input bytes consumed.
    call_outcome expected;
};

class ConversionLoop : public ::testing::TestWithParam<loop_case> {};

// Each row gets a fresh state, so its output starts unshifted, and 64 bytes exceed what any row
// writes, so E2BIG cannot hide another outcome.
TEST_P(ConversionLoop, ConvertsAsFarAsItCan) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    const loop_case &c = GetParam();
    EXPECT_EQ(st.convert(c.input, 64), c.expected);
}

// The result counts input bytes, not characters: in "A\xD1\x81" "B" one character has no code, and
// the call returns 2. On failure the consumed count is the offset of the character that stopped
// it. Literals are split after a hex escape because a following B would be read as another hex
// digit, and inputs holding a NUL give their length because the string would otherwise end there.
INSTANTIATE_TEST_SUITE_P(
    Toy, ConversionLoop,
    ::testing::Values(
        loop_case{"single_bytes", "AB", {"AB", 0, 0, 2}},
        loop_case{"double_byte_after_single", "A\xC1\x81", {"A" + SO + "\xC1\x81", 0, 0, 3}},
        loop_case{"shift_back_before_single",
                  "\xC1\x81"
                  "B",
                  {SO + "\xC1\x81" + SI + "B", 0, 0, 3}},
        loop_case{"illegal_byte_stops_at_it",
                  "A\xFF"
                  "B",
                  {"A", FAILED, EILSEQ, 1}},
        loop_case{"inc_without_ucs4_is_illegal",
                  "A\xF1"
                  "B",
                  {"A", FAILED, EILSEQ, 1}},
        loop_case{"truncated_character_stops_before_it", "A\xC1", {"A", FAILED, EINVAL, 1}},
        loop_case{"shift_function_writes_nothing",
                  "A\xF0"
                  "B",
                  {"AB", 0, 0, 3}},
        loop_case{"non_identical_counts_its_bytes",
                  "A\xD1\x81"
                  "B",
                  {"A?B", 2, 0, 4}},
        loop_case{"three_non_identical", "\xD1\x81\xD2\x82\xD3\x83", {"???", 6, 0, 6}},
        loop_case{"replacement_after_double_byte_shifts_back",
                  "\xC1\x81\xD1\x81",
                  {SO + "\xC1\x81" + SI + "?", 2, 0, 4}},
        loop_case{"nul_outside_string_mode_is_a_character",
                  std::string("A\0B", 3),
                  {std::string("A\0B", 3), 0, 0, 3}},
        loop_case{"empty_input", "", {"", 0, 0, 0}}),
    [](const auto &info) { return info.param.name; });

TEST(ConversionLoopEdges, NoOutputRoomWithInputLeftIsE2BIG) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    EXPECT_EQ(st.convert("A", 0), (call_outcome{"", FAILED, E2BIG, 0}));
}

TEST(ConversionLoopEdges, OutputEndingExactlyAfterTheLastCharacterSucceeds) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    // A, SO and the two bytes of the character make exactly 4. Filling the output is no error by
    // itself, and the closing SI is left to a flush.
    EXPECT_EQ(st.convert("A\xC1\x81", 4), (call_outcome{"A" + SO + "\xC1\x81", 0, 0, 3}));
}

TEST(ConversionLoopEdges, ResultRestartsWithEachCall) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    EXPECT_EQ(st.convert("\xD1\x81", 8).result, 2u);
    // 4 and not 6: the 2 of the call before is not carried over.
    EXPECT_EQ(st.convert("\xD1\x81\xD1\x81", 8).result, 4u);
}

TEST(ConversionLoopEdges, SuccessClearsErrno) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    auto in = exact_block(1);
    in[0] = 'A';
    auto out = exact_block(1);
    char *ip = in.get(), *op = out.get();
    size_t il = 1, ol = 1;
    // A nonzero errno goes in first, so that the 0 checked below can only come from the call
    // itself.
    errno = EDOM;
    EXPECT_EQ(_generic_iconv(st.get(), &ip, &il, &op, &ol), 0u);
    EXPECT_EQ(errno, 0);
}

TEST(ConversionLoopEdges, NullStateIsEBADF) {
    char buf[1] = {'A'};
    char *ip = buf, *op = buf;
    size_t il = 1, ol = 1;
    EXPECT_EQ(_generic_iconv(nullptr, &ip, &il, &op, &ol), FAILED);
    EXPECT_EQ(errno, EBADF);
    // The call must also leave the caller's input pointer where it was.
    EXPECT_EQ(ip, buf);
}

TEST(ConversionLoopEdges, IdenticalDescriptorsPassIncsThroughUnmapped) {
    // 0xD181 has no code and 0xF1 no UCS-4 value when mapped; unmapped both pass.
    engine_state st(&toy_desc, &toy_desc);
    // The target still shifts by width: 0xD181 takes two bytes and gets SO, 0xF1 takes one and
    // gets SI. The result is 0 because neither counts as non-identical here.
    EXPECT_EQ(st.convert("\xD1\x81\xF1", 8),
              (call_outcome{SO + "\xD1\x81" + SI + "\xF1", 0, 0, 3}));
}

// A failed call repeated from the updated pointers must give what one call gives: the
// character that did not fit is neither half-written nor lost, and the target's shift
// state is rolled back with it.
TEST(ConversionLoopEdges, E2BIGAtEveryOutputSizeThenRetryEqualsOneCall) {
    // Mixes shifts both ways, a character without a code and a shift function. The whole output is
    // 15 bytes: A, SO, C1 81, C2 82, SI, B, ?, C, SO, C3 83, SI, D.
    const std::string input = "A\xC1\x81\xC2\x82"
                              "B\xD1\x81"
                              "C\xF0\xC3\x83"
                              "D";
    const call_outcome whole = engine_state(&toy_source_desc, &toy_target_desc).convert(input, 64);
    ASSERT_EQ(whole.error, 0);
    // Goes up to and including the full size, where the first call must already do everything.
    for (size_t room = 0; room <= whole.out.size(); ++room) {
        engine_state st(&toy_source_desc, &toy_target_desc);
        const call_outcome first = st.convert(input, room);
        if (room < whole.out.size()) {
            EXPECT_EQ(first.error, E2BIG) << "room " << room;
        } else {
            EXPECT_EQ(first, whole);
            continue;
        }
        // Same state, remaining input, and exactly the room still owed. With room 2 the first call
        // writes A and consumes 1, since SO and its character need 3 more bytes; the retry must
        // write that SO again, which it would omit if the target had stayed shifted. Results are
        // not compared, as each call counts afresh.
        const call_outcome rest =
            st.convert(input.substr(first.consumed), whole.out.size() - first.out.size());
        EXPECT_EQ(rest.error, 0) << "room " << room;
        EXPECT_EQ(first.out + rest.out, whole.out) << "room " << room;
    }
}

// What the flags make of a character is worked out once, not at each character: a caller
// that changes the flags, or the plug-in, between calls gets what the new ones say.
int toy_translit(uint32_t *out, size_t *out_len, const uint32_t *, size_t) {
    // Ignores its input and gives one fixed letter that no test input holds, so that its use shows
    // in the output.
    out[0] = 'T';
    *out_len = UCS4_VALUE_LEN;
    return 1;
}

TEST(ConversionLoopEdges, FlagsAndPlugInChangedBetweenCallsTakeEffect) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    EXPECT_EQ(st.convert("\xFF", 8), (call_outcome{"", FAILED, EILSEQ, 0}));
    st->flags = ILLEGAL_REPLACE_CHAR | NON_ID_TRANSLITERATE;
    // Without a plug-in function, transliteration falls back to the replacement character. The
    // result is 2 for the bytes of 0xD181 alone; the replaced illegal byte is consumed but not
    // counted.
    EXPECT_EQ(st.convert("\xFF\xD1\x81", 8), (call_outcome{"??", 2, 0, 3}));
    st->translit_func = toy_translit;
    EXPECT_EQ(st.convert("\xFF\xD1\x81", 8), (call_outcome{"?T", 2, 0, 3}));
    st->flags = ILLEGAL_DISCARD | NON_ID_DISCARD;
    // Discarding takes precedence over nothing here, as the flags are replaced whole; the dropped
    // character still counts its 2 bytes though nothing is written.
    EXPECT_EQ(st.convert("\xFF\xD1\x81", 8), (call_outcome{"", 2, 0, 3}));
    // Taken out again before the destructor closes the state.
    st->translit_func = nullptr;
}

TEST(StringMode, NulEndsTheConversionInFrontOfIt) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    st->via_iconvstr = 1;
    // The NUL itself is not consumed: the count stops at 1, in front of it.
    EXPECT_EQ(st.convert(std::string("A\0B", 3), 8), (call_outcome{"A", 0, 0, 1}));
}

TEST(StringMode, SkipNulConsumesItWithoutOutput) {
    engine_state st(&toy_source_desc, &toy_target_desc, SKIP_NUL);
    st->via_iconvstr = 1;
    EXPECT_EQ(st.convert(std::string("A\0B", 3), 8), (call_outcome{"AB", 0, 0, 3}));
}

TEST(StringMode, SkipNulChangesNothingOutsideStringMode) {
    engine_state st(&toy_source_desc, &toy_target_desc, SKIP_NUL);
    EXPECT_EQ(st.convert(std::string("A\0B", 3), 8).out, std::string("A\0B", 3));
}

// The fault: a string whose NUL came right after the character that filled the output
// failed with E2BIG, though all of it fitted.
struct full_output_case {
    const char *name;
    uint32_t flags;
    std::string input;
    // In each row exactly the length of the expected output, so the output is full when the rest
    // of the input is looked at.
    size_t room;
    call_outcome expected;
};

class StringModeWithTheOutputFull : public ::testing::TestWithParam<full_output_case> {};

TEST_P(StringModeWithTheOutputFull, EndsAtANulInsteadOfE2BIG) {
    const full_output_case &c = GetParam();
    engine_state st(&toy_source_desc, &toy_target_desc, c.flags);
    st->via_iconvstr = 1;
    EXPECT_EQ(st.convert(c.input, c.room), c.expected);
}

// With the output full, the call succeeds if what is left up to the string's end writes nothing,
// and is E2BIG otherwise, even where the next byte is illegal. Under SKIP_NUL a NUL ends nothing,
// so the C behind it in "AB\0C" still needs room, and the count stays at 2, in front of that NUL.
INSTANTIATE_TEST_SUITE_P(
    Toy, StringModeWithTheOutputFull,
    ::testing::Values(
        full_output_case{"nul_ends_the_string", 0, std::string("AB\0CD", 5), 2, {"AB", 0, 0, 2}},
        full_output_case{"nul_at_once", 0, std::string("\0A", 2), 0, {"", 0, 0, 0}},
        // The shift function is consumed, as with room to spare.
        full_output_case{
            "nul_after_a_shift_function", 0, std::string("A\xF0\0B", 4), 1, {"A", 0, 0, 2}},
        full_output_case{"a_character_is_e2big", 0, "ABC", 2, {"AB", FAILED, E2BIG, 2}},
        full_output_case{"illegal_input_is_e2big", 0, "A\xFF", 1, {"A", FAILED, E2BIG, 1}},
        // The fault: SKIP_NUL's NULs after a full output were E2BIG, though they write nothing.
        full_output_case{"skipped_nuls_end_the_input",
                         SKIP_NUL,
                         std::string("AB\0\xF0\0", 5),
                         2,
                         {"AB", 0, 0, 5}},
        full_output_case{"skipped_nul_is_e2big",
                         SKIP_NUL,
                         std::string("AB\0C", 4),
                         2,
                         {"AB", FAILED, E2BIG, 2}}),
    [](const auto &info) { return info.param.name; });

TEST(StringMode, FullOutputBeforeANulOutsideStringModeIsE2BIG) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    // Here the NUL is a character that needs a byte of its own, and there are only two.
    EXPECT_EQ(st.convert(std::string("AB\0", 3), 2), (call_outcome{"AB", FAILED, E2BIG, 2}));
}

TEST(StringMode, TruncatedTailIsIllegal) {
    engine_state plain(&toy_source_desc, &toy_target_desc);
    plain->via_iconvstr = 1;
    // Without a flag for illegal input the error stays EINVAL, in front of the lone lead byte.
    EXPECT_EQ(plain.convert("A\xC1", 8), (call_outcome{"A", FAILED, EINVAL, 1}));

    engine_state replaced(&toy_source_desc, &toy_target_desc, ILLEGAL_REPLACE_CHAR);
    replaced->via_iconvstr = 1;
    // The cut-off lead is replaced like an illegal byte: consumed, but not added to the result.
    EXPECT_EQ(replaced.convert("A\xC1", 8), (call_outcome{"A?", 0, 0, 2}));
}

// Outside string mode the missing byte may still come with the next call, so the flags must not
// act on the lead byte.
TEST(StringMode, TruncatedTailOutsideStringModeStaysEINVALWhateverTheFlags) {
    engine_state st(&toy_source_desc, &toy_target_desc,
                    ILLEGAL_DISCARD | ILLEGAL_REPLACE_CHAR | ILLEGAL_REPLACE_HEX);
    EXPECT_EQ(st.convert("A\xC1", 8), (call_outcome{"A", FAILED, EINVAL, 1}));
}

TEST(Flush, WritesTheReturnToTheInitialShiftState) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    // Three bytes hold SO and the character exactly, which leaves the target shifted.
    ASSERT_EQ(st.convert("\xC1\x81", 3).error, 0);
    // A flush that fails for want of room must keep the shift state, or the next one would have no
    // SI to write.
    EXPECT_EQ(st.flush(0), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(st.flush(1), (call_outcome{SI, 0, 0, 0}));
    EXPECT_EQ(st.flush(1), (call_outcome{"", 0, 0, 0}));
}

TEST(Flush, AfterAFailedCallStillShiftsBack) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    // The error comes after the double-byte character was written, so the target is still shifted.
    ASSERT_EQ(st.convert("\xC1\x81\xFF", 8).error, EILSEQ);
    EXPECT_EQ(st.flush(1), (call_outcome{SI, 0, 0, 0}));
}

TEST(Flush, PlainResetWritesNothingAndReinitialisesBothStates) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    ASSERT_EQ(st.convert("\xC1\x81", 3).error, 0);
    // The counters are global and go on counting across tests, so they are compared with their
    // values just before the reset.
    const int source_inits = toy_source_counters.init_calls;
    const int target_inits = toy_target_counters.init_calls;
    EXPECT_EQ(st.flush(-1), (call_outcome{"", 0, 0, 0}));
    EXPECT_EQ(toy_source_counters.init_calls, source_inits + 1);
    EXPECT_EQ(toy_target_counters.init_calls, target_inits + 1);
    // The target starts unshifted again, so the next double-byte character gets its SO.
    EXPECT_EQ(st.convert("\xC1\x81", 3).out, SO + "\xC1\x81");
}

TEST(Flush, LeavesTheLastCallsCountAlone) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    ASSERT_EQ(st.convert("\xD1\x81", 8).result, 2u);
    EXPECT_EQ(st.flush(8).result, 0u);
    // The state keeps the count of the last conversion, although the flush itself returned 0.
    EXPECT_EQ(st->non_id_count, 2u);
}

class OpenClose : public ::testing::Test {
  protected:
    // The switches are global: left on, they would make opens in later tests fail. TearDown also
    // runs after a failed assertion.
    void TearDown() override {
        toy_source_counters.fail_init = 0;
        toy_target_counters.fail_init = 0;
    }
};

TEST_F(OpenClose, SourceInitFailureLeavesTheTargetUntouched) {
    toy_source_counters.fail_init = 1;
    const int target_inits = toy_target_counters.init_calls;
    engine_state st(&toy_source_desc, &toy_target_desc);
    EXPECT_EQ(st.opened(), 0);
    EXPECT_EQ(toy_target_counters.init_calls, target_inits);
    // Still null from calloc, since the open stops at the source. The destructor then closes this
    // half-opened state, so close has to cope with it.
    EXPECT_EQ(st->to_enc_udata, nullptr);
}

TEST_F(OpenClose, TargetInitFailureFailsTheOpenAndCloseReleasesTheSource) {
    toy_target_counters.fail_init = 1;
    // Built by hand because the test closes the state itself and reads it afterwards; engine_state
    // would close it a second time.
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    st->from_enc = &toy_source_desc;
    st->to_enc = &toy_target_desc;
    EXPECT_EQ(_generic_iconv_open(st), 0);
    // A failed open does not clean up after itself: the source's block stays on the state until
    // close, which the caller owes even then.
    EXPECT_NE(st->from_enc_udata, nullptr);
    _generic_iconv_close(st); // the leak checker sees it if the source's block stays
    EXPECT_EQ(st->from_enc_udata, nullptr);
    free(st);
}

TEST_F(OpenClose, CloseLeavesBothPrivateStatesNull) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    st->from_enc = &toy_source_desc;
    st->to_enc = &toy_target_desc;
    ASSERT_EQ(_generic_iconv_open(st), 1);
    EXPECT_NE(st->to_enc_udata, nullptr);
    _generic_iconv_close(st);
    EXPECT_EQ(st->from_enc_udata, nullptr);
    EXPECT_EQ(st->to_enc_udata, nullptr);
    free(st);
}

TEST_F(OpenClose, InitOfAnExistingBlockKeepsItsAddress) {
    engine_state st(&toy_source_desc, &toy_target_desc);
    void *before = st->to_enc_udata;
    // The plain reset runs init again on a state that already has its block, which must be reused
    // and not replaced.
    st.flush(-1);
    EXPECT_EQ(st->to_enc_udata, before);
}

} // namespace
