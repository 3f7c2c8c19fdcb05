// The UTF-8 to ISO-2022-KR module through its exported entry points, loaded as a
// framework loads it.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

namespace {

// Drives the UTF-8 to ISO-2022-KR converter through its function pointers and compares exact
// output bytes, return values, errno and input positions. Most tests open one conversion with a
// flag word and make several calls on it. The shift state and the fact that the designator was
// written carry over between those calls, so their order inside a test matters. A flush writes the
// SI that is still owed and puts the conversion back in its initial state, and a reset does the
// latter without output. The one-shot string tests at the end keep no descriptor between calls and
// get the closing SI from the same call.
const std::string DESIGNATOR = "\x1B$)C";
const std::string SO = "\x0E";
const std::string SI = "\x0F";
const std::string GA = "\xEA\xB0\x80";  // U+AC00, KS X 1001 0x3021
const std::string GAK = "\xEA\xB0\x81"; // U+AC01, 0x3022
const std::string E_ACUTE = "\xC3\xA9"; // U+00E9, not in KS X 1001

TEST(Module, InterfaceVersionIsOne) {
    ASSERT_NE(forward_module().lib_version, nullptr);
    EXPECT_EQ(*forward_module().lib_version, 1);
}

TEST(Module, ConvertsTheHangulSyllableGaFollowedByA) {
    conversion c(forward_module(), 0);
    // The outcome lists output, return value, error and input bytes consumed: GA is 3 bytes of
    // UTF-8 and "A" is 1, hence 4.
    EXPECT_EQ(c.convert(GA + "A", 16),
              (call_outcome{DESIGNATOR + SO + "\x30\x21" + SI + "A", 0, 0, 4}));
    // Nothing is left to write, because SI already went out in front of "A".
    EXPECT_EQ(c.flush(16), (call_outcome{"", 0, 0, 0}));
}

TEST(Module, AsciiOnlyTextIsUnchangedAndNeedsNoShiftFunctions) {
    conversion c(forward_module(), 0);
    const std::string text = "Hello, world!\r\n\x7F\x01";
    // The room is exactly the text's size, so one extra byte, such as a designator at the start,
    // would end in E2BIG.
    EXPECT_EQ(c.convert(text, text.size()), (call_outcome{text, 0, 0, text.size()}));
    EXPECT_EQ(c.flush(0), (call_outcome{"", 0, 0, 0}));
}

TEST(Module, DesignatorOncePerConversionAndAgainAfterAReset) {
    conversion c(forward_module(), 0);
    EXPECT_EQ(c.convert(GA, 16).out, DESIGNATOR + SO + "\x30\x21");
    // This call starts shifted out from the one before: SI must precede "A", and GAK then needs SO
    // but no second designator.
    EXPECT_EQ(c.convert("A" + GAK, 16).out, SI + "A" + SO + "\x30\x22");
    EXPECT_EQ(c.flush(16).out, SI);
    // The flush ended the previous output, so what follows starts afresh with its own designator.
    EXPECT_EQ(c.convert(GA, 16).out, DESIGNATOR + SO + "\x30\x21");
    // The conversion is shifted out here. The reset drops that state, and the designator in the
    // next output shows it.
    EXPECT_EQ(c.reset(), 0u);
    EXPECT_EQ(c.convert(GA, 16).out, DESIGNATOR + SO + "\x30\x21");
}

TEST(Module, EverySingleByteAfterDoubleBytesIsPrecededByShiftIn) {
    conversion c(forward_module(), 0);
    // One SI covers both CR and LF, and the return to double bytes takes SO alone.
    EXPECT_EQ(c.convert(GA + GAK + "\r\n" + GA, 32).out,
              DESIGNATOR + SO + "\x30\x21\x30\x22" + SI + "\r\n" + SO + "\x30\x21");
}

TEST(Module, NonIdenticalCharactersBecomeAQuestionMarkCountedInBytes) {
    conversion c(forward_module(), 0);
    // The count is in input bytes, not characters: 2 for U+00E9 plus 4 for U+1F600 gives 6. One SI
    // serves both question marks.
    EXPECT_EQ(c.convert(GA + E_ACUTE + "\xF0\x9F\x98\x80", 16),
              (call_outcome{DESIGNATOR + SO + "\x30\x21" + SI + "??", 6, 0, 9}));
}

TEST(Module, IllegalInputStopsAtItsFirstByte) {
    conversion c(forward_module(), 0);
    // The literal is split because "B" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(c.convert("A\xFF"
                        "B",
                        8),
              (call_outcome{"A", FAILED, EILSEQ, 1}));
}

TEST(Module, TruncatedInputIsEinvalAndContinuesWithTheRest) {
    conversion c(forward_module(), 0);
    // EA B0 are the first two of GA's three bytes. They are not consumed, so the caller has to
    // pass them again together with the rest.
    EXPECT_EQ(c.convert("A\xEA\xB0", 16), (call_outcome{"A", FAILED, EINVAL, 1}));
    // GA is passed whole. Had the module kept the two bytes of the failed call, it would now see
    // EA B0 EA B0 80 and not a single GA.
    EXPECT_EQ(c.convert(GA, 16).out, DESIGNATOR + SO + "\x30\x21");
}

// The first double-byte character needs 7 bytes; with less room nothing of it is written
// and the designator still comes with the next attempt.
TEST(Module, E2BIGWritesNothingOfTheCharacter) {
    conversion c(forward_module(), 0);
    EXPECT_EQ(c.convert(GA, 6), (call_outcome{"", FAILED, E2BIG, 0}));
    // Seven bytes are 4 for the designator, 1 for SO and 2 for the character. The conversion is
    // now shifted out.
    EXPECT_EQ(c.convert(GA, 7), (call_outcome{DESIGNATOR + SO + "\x30\x21", 0, 0, 3}));
    // Shifted out with one byte of room: the '?' needs SI first.
    EXPECT_EQ(c.convert(E_ACUTE, 1), (call_outcome{"", FAILED, E2BIG, 0}));
    // The failed attempt did not change the shift state, so SI is still owed.
    EXPECT_EQ(c.flush(1).out, SI);
}

TEST(Module, E2BIGAtEveryOutputSizeThenRetryEqualsOneCall) {
    // The text ends in "z" so that the last output byte belongs to a character. If it ended in
    // double bytes, a room one byte short would lack just the flush's SI, and convert would
    // succeed where the loop expects E2BIG.
    const std::string input = "A" + GA + GAK + E_ACUTE + " " + GA +
                              "\xE4\xB8\x80"
                              "z";
    const stream_outcome whole = convert_at_once(forward_module(), 0, input);
    ASSERT_EQ(whole.error, 0);
    for (size_t room = 0; room < whole.out.size(); ++room) {
        conversion c(forward_module(), 0);
        // With room 4, for example, "A" is written and GA does not fit in the remaining 3 bytes,
        // so one byte is consumed and the retry starts at GA.
        const call_outcome first = c.convert(input, room);
        ASSERT_EQ(first.error, E2BIG) << "room " << room;
        const call_outcome rest = c.convert(input.substr(first.consumed), ample_room(input.size()));
        ASSERT_EQ(rest.error, 0);
        EXPECT_EQ(first.out + rest.out + c.flush(1).out, whole.out) << "room " << room;
    }
}

// Any cut of the input and of the output gives the bytes of one call.
TEST(Module, EveryInputCutGivesTheBytesOfOneCall) {
    const std::string input = GA + "a" + E_ACUTE + GAK +
                              "\xE4\xB8\x80"
                              "b" +
                              GA;
    // The text opens with GA, which needs 7 bytes of output: the largest room below holds it
    // exactly, the other three do not.
    const stream_outcome whole = convert_at_once(forward_module(), 0, input);
    for (size_t cut = 0; cut <= input.size(); ++cut)
        for (size_t room : {1, 2, 3, 7}) {
            bool first = true;
            const stream_outcome pieces = convert_in_pieces(
                forward_module(), 0, input,
                [&] {
                    // The first piece ends at the cut and later ones offer as much as the whole
                    // input. Cut 0 is raised to 1, so the first piece is not empty.
                    const size_t n = first ? std::max<size_t>(cut, 1) : input.size();
                    first = false;
                    return n;
                },
                [&] { return room; });
            EXPECT_EQ(pieces, whole) << "cut " << cut << " room " << room;
        }
}

TEST(Flush, WithoutRoomWhileShiftedOutIsE2BIGThenOneByteSuffices) {
    conversion c(forward_module(), 0);
    ASSERT_EQ(c.convert(GA, 16).error, 0);
    // The failed flush must leave the conversion shifted out, or the next one would have no SI to
    // write.
    EXPECT_EQ(c.flush(0), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(c.flush(1), (call_outcome{SI, 0, 0, 0}));
}

TEST(Flush, InTheInitialStateWithNoRoomSucceeds) {
    conversion c(forward_module(), 0);
    ASSERT_EQ(c.convert("A", 1).error, 0);
    EXPECT_EQ(c.flush(0), (call_outcome{"", 0, 0, 0}));
}

TEST(Flush, AfterEilseqShiftsBack) {
    conversion c(forward_module(), 0);
    // The error concerns the FF byte alone. GA has been written, so the output still stands in
    // double-byte mode.
    ASSERT_EQ(c.convert(GA + "\xFF", 16).error, EILSEQ);
    EXPECT_EQ(c.flush(4), (call_outcome{SI, 0, 0, 0}));
}

TEST(Flush, PlainResetLeavesTheOutputAlone) {
    conversion c(forward_module(), 0);
    ASSERT_EQ(c.convert(GA, 16).error, 0);
    char area[4] = {'x', 'x', 'x', 'x'};
    char *op = area;
    size_t ol = 0;
    // A null output argument asks for a reset, not a flush. The conversion is shifted out and ol
    // is 0, so handling this as a flush would give E2BIG.
    EXPECT_EQ(forward_module().iconv(c.cd(), nullptr, nullptr, nullptr, &ol), 0u);
    EXPECT_EQ(op, area);
    EXPECT_EQ(std::string(area, 4), "xxxx");
    // Output pointer that points to null: also a plain reset.
    char *null_out = nullptr;
    EXPECT_EQ(forward_module().iconv(c.cd(), nullptr, nullptr, &null_out, &ol), 0u);
    EXPECT_EQ(c.convert(GA, 16).out, DESIGNATOR + SO + "\x30\x21");
}

TEST(Flush, LeavesTheCountOfTheLastCallAndReturnsZero) {
    conversion c(forward_module(), 0);
    EXPECT_EQ(c.convert(E_ACUTE, 4).result, 2u);
    // The 2 counted the bytes of U+00E9 in the call before; a flush converts no input and does not
    // repeat it.
    EXPECT_EQ(c.flush(4).result, 0u);
}

TEST(Iconvctl, FreshConversionReportsZero) {
    conversion c(forward_module(), 0);
    for (int request : {CTL_GET_FLAGS, CTL_GET_DISCARD, CTL_GET_TRANSLITERATE, CTL_GET_AUX_STATUS})
        EXPECT_EQ(c.get(request), 0) << "request " << request;
}

TEST(Iconvctl, OpenAttrStoresAll32Bits) {
    conversion c(forward_module(), 0xFFFFFFFF);
    EXPECT_EQ(c.get(CTL_GET_FLAGS), -1); // all ones read back as an int
    // The getters for a single setting answer 0 or 1, not the masked bits of the flag word.
    EXPECT_EQ(c.get(CTL_GET_DISCARD), 1);
    EXPECT_EQ(c.get(CTL_GET_TRANSLITERATE), 1);
}

TEST(Iconvctl, SetAndGetFlagWord) {
    conversion c(forward_module(), 0);
    EXPECT_EQ(c.set(CTL_SET_FLAGS, 0x12345), 0);
    EXPECT_EQ(c.get(CTL_GET_FLAGS), 0x12345);
}

TEST(Iconvctl, DiscardIsOneSettingOverBothBits) {
    // Just one of the two discard bits is set here and the other one further down; either is
    // enough for the getter to answer 1.
    conversion c(forward_module(), ILLEGAL_DISCARD);
    EXPECT_EQ(c.get(CTL_GET_DISCARD), 1);
    EXPECT_EQ(c.set(CTL_SET_DISCARD, 0), 0);
    EXPECT_EQ(c.get(CTL_GET_FLAGS), 0);
    EXPECT_EQ(c.set(CTL_SET_FLAGS, NON_ID_DISCARD), 0);
    EXPECT_EQ(c.get(CTL_GET_DISCARD), 1);
    // A nonzero argument means on, so 7 sets both bits and is not stored as a number.
    EXPECT_EQ(c.set(CTL_SET_DISCARD, 7), 0);
    EXPECT_EQ(c.get(CTL_GET_FLAGS), ILLEGAL_DISCARD | NON_ID_DISCARD);
}

TEST(Iconvctl, TransliterateSetsOnlyItsBit) {
    // SKIP_NUL stands for an unrelated setting that has to survive both switching on and switching
    // off.
    conversion c(forward_module(), SKIP_NUL);
    EXPECT_EQ(c.set(CTL_SET_TRANSLITERATE, 1), 0);
    EXPECT_EQ(c.get(CTL_GET_FLAGS), SKIP_NUL | NON_ID_TRANSLITERATE);
    EXPECT_EQ(c.get(CTL_GET_TRANSLITERATE), 1);
    EXPECT_EQ(c.set(CTL_SET_TRANSLITERATE, 0), 0);
    EXPECT_EQ(c.get(CTL_GET_FLAGS), SKIP_NUL);
}

TEST(Iconvctl, UnknownRequestsAreENOTSUPAndChangeNothing) {
    conversion c(forward_module(), 0x42);
    for (int request : {0, 8, 1000, -1}) {
        int arg = 5;
        // Cleared in each round, so that ENOTSUP left by the previous request cannot pass for this
        // one's.
        errno = 0;
        EXPECT_EQ(forward_module().iconvctl(c.cd(), request, &arg), -1) << request;
        EXPECT_EQ(errno, ENOTSUP) << request;
        EXPECT_EQ(arg, 5);
    }
    EXPECT_EQ(c.get(CTL_GET_FLAGS), 0x42);
}

TEST(Iconvctl, FlagChangesApplyFromTheNextCall) {
    conversion c(forward_module(), 0);
    EXPECT_EQ(c.convert("A\xFF"
                        "B",
                        8)
                  .error,
              EILSEQ);
    EXPECT_EQ(c.set(CTL_SET_DISCARD, 1), 0);
    // The same conversion goes on after EILSEQ without a reset. The text is passed again from "A",
    // and now FF is dropped.
    EXPECT_EQ(c.convert("A\xFF"
                        "B",
                        8)
                  .out,
              "AB");
}

TEST(Iconvctl, UnknownFlagBitsChangeNothing) {
    // U+00E9 has no code in the target set, so a bit that altered the handling of such characters
    // would show in the output or the count.
    const std::string input = "A" + GA + E_ACUTE + "B";
    EXPECT_EQ(convert_at_once(forward_module(), 0x80000000u | 0x00F0u | 0x8000u, input),
              convert_at_once(forward_module(), 0, input));
}

// The fault: both asserted in a debug build and crashed in a release build.
TEST(Iconvctl, NullArgumentIsEINVALAndNullDescriptorEBADFForEveryRequest) {
    conversion c(forward_module(), 0x42);
    int arg = 5;
    for (int request : std::initializer_list<int>{
             0, CTL_GET_FLAGS, CTL_GET_DISCARD, CTL_GET_TRANSLITERATE, CTL_SET_FLAGS,
             CTL_SET_DISCARD, CTL_SET_TRANSLITERATE, CTL_GET_AUX_STATUS, 8, -1}) {
        errno = 0;
        // A null argument is reported before the request is looked up: 0, 8 and -1 give EINVAL
        // here, not ENOTSUP.
        EXPECT_EQ(forward_module().iconvctl(c.cd(), request, nullptr), -1) << request;
        EXPECT_EQ(errno, EINVAL) << request;
        errno = 0;
        EXPECT_EQ(forward_module().iconvctl(nullptr, request, &arg), -1) << request;
        EXPECT_EQ(errno, EBADF) << request;
        errno = 0;
        // With both null, the descriptor decides. The order of checks is thus EBADF, EINVAL,
        // ENOTSUP.
        EXPECT_EQ(forward_module().iconvctl(nullptr, request, nullptr), -1) << request;
        EXPECT_EQ(errno, EBADF) << request;
    }
    EXPECT_EQ(arg, 5);
    // The set requests in the list failed without touching the flag word.
    EXPECT_EQ(c.get(CTL_GET_FLAGS), 0x42);
}

TEST(Close, NullDescriptorIsEBADF) {
    errno = 0;
    forward_module().close(nullptr);
    EXPECT_EQ(errno, EBADF);
}

// The fault: closing what a failed open returned crashed. It is EBADF and nothing else, as
// for iconv_close((iconv_t)-1).
TEST(Close, OpenFailureValueIsEBADF) {
    errno = 0;
    // This value is not null, so a null check alone would let it through to be used as a pointer.
    forward_module().close(reinterpret_cast<void *>(-1));
    EXPECT_EQ(errno, EBADF);
}

TEST(Iconv, NullDescriptorIsEBADF) {
    char in[1] = {'A'};
    char out[1];
    char *ip = in, *op = out;
    size_t il = 1, ol = 1;
    EXPECT_EQ(forward_module().iconv(nullptr, &ip, &il, &op, &ol), FAILED);
    EXPECT_EQ(errno, EBADF);
}

// ---- One-shot string conversion ------------------------------------------------------

struct iconvstr_outcome {
    std::string out;
    size_t result;
    int error;
    // Counts what remains, unlike call_outcome, which counts what was consumed.
    size_t in_left;

    bool operator==(const iconvstr_outcome &) const = default;
};

// Runs one call on a copy of exactly input.size() bytes with no terminator added, so a string
// without a NUL ends by its length alone. The output length is the amount by which ol went down.
iconvstr_outcome iconvstr(const std::string &input, size_t out_size, int flags) {
    auto in = exact_block(input.size());
    memcpy(in.get(), input.data(), input.size());
    auto out = exact_block(out_size);
    size_t il = input.size(), ol = out_size;
    errno = 0;
    const size_t r = forward_module().iconvstr(in.get(), &il, out.get(), &ol, flags);
    // errno means something just after a failure, so a successful call is recorded with error 0.
    return {std::string(out.get(), out_size - ol), r, r == FAILED ? errno : 0, il};
}

TEST(Iconvstr, ConvertsAndFlushes) {
    EXPECT_EQ(iconvstr(GA + "A" + GA, 32, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21" + SI + "A" + SO + "\x30\x21" + SI, 0,
                                0, 0}));
}

TEST(Iconvstr, NulEndsTheStringInFrontOfIt) {
    // The explicit length keeps the NUL and the "B"; built from a plain literal, the string would
    // stop before the NUL.
    const std::string input = GA + std::string("\0B", 2);
    // The NUL itself is not consumed, so it and "B" make up the 2 bytes left.
    EXPECT_EQ(iconvstr(input, 32, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21" + SI, 0, 0, 2}));
    // Here the NUL is skipped and "B" converted. The SI in front of "B" already shifts back, so
    // none follows at the end.
    EXPECT_EQ(iconvstr(input, 32, SKIP_NUL),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21" + SI + "B", 0, 0, 0}));
}

// The fault: a NUL right after the character that filled the output gave E2BIG, though
// the string ends there and all of it fitted.
TEST(Iconvstr, NulRightAfterAFullOutputEndsTheStringNotE2BIG) {
    EXPECT_EQ(iconvstr(std::string("ab\0cd", 5), 2, 0), (iconvstr_outcome{"ab", 0, 0, 3}));
    // Room 8 is the 7 bytes of the first character plus the closing SI.
    EXPECT_EQ(iconvstr(GA + std::string("\0", 1), 8, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21" + SI, 0, 0, 1}));
    // A replaced illegal byte does not add to the return value, while a character without a code
    // does.
    EXPECT_EQ(iconvstr("A\xFF" + std::string("\0", 1), 2, ILLEGAL_REPLACE_CHAR),
              (iconvstr_outcome{"A?", 0, 0, 1}));
    // Still too small: the flush needs room for SI, and a skipped NUL ends nothing.
    EXPECT_EQ(iconvstr(GA + std::string("\0", 1), 7, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21", FAILED, E2BIG, 1}));
    EXPECT_EQ(iconvstr(std::string("ab\0cd", 5), 2, SKIP_NUL),
              (iconvstr_outcome{"ab", FAILED, E2BIG, 3}));
}

TEST(Iconvstr, OnlyTheTwoLowFlagBitsArePassedOn) {
    // The discard flag has no effect here, although iconv honours it: FF still stops the
    // conversion.
    EXPECT_EQ(iconvstr("A\xFF"
                       "B",
                       8, ILLEGAL_DISCARD),
              (iconvstr_outcome{"A", FAILED, EILSEQ, 2}));
    EXPECT_EQ(iconvstr("A\xFF"
                       "B",
                       8, ILLEGAL_DISCARD | ILLEGAL_REPLACE_CHAR),
              (iconvstr_outcome{"A?B", 0, 0, 0}));
    // NON_ID_DISCARD is dropped as well, so the character becomes a question mark and its 2 bytes
    // are counted.
    EXPECT_EQ(iconvstr(E_ACUTE, 8, NON_ID_DISCARD), (iconvstr_outcome{"?", 2, 0, 0}));
}

TEST(Iconvstr, TruncatedTailIsReplacedOrReported) {
    // The two bytes of the cut character yield one question mark.
    EXPECT_EQ(iconvstr("A\xE4\xB8", 8, ILLEGAL_REPLACE_CHAR), (iconvstr_outcome{"A?", 0, 0, 0}));
    EXPECT_EQ(iconvstr("A\xE4\xB8", 8, 0), (iconvstr_outcome{"A", FAILED, EINVAL, 2}));
}

TEST(Iconvstr, FlushesAfterEilseqAndEinval) {
    // SI is written even though the call fails, and the error reported is still that of the
    // conversion.
    EXPECT_EQ(iconvstr(GA + "\xFF", 16, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21" + SI, FAILED, EILSEQ, 1}));
    EXPECT_EQ(iconvstr(GA + "\xE4", 16, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21" + SI, FAILED, EINVAL, 1}));
}

TEST(Iconvstr, NoFlushAfterE2BIG) {
    // The second GA needs 2 bytes and 1 is free. That byte could hold SI but stays unused, so the
    // output ends shifted out with 3 input bytes left.
    EXPECT_EQ(iconvstr(GA + GA, 8, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21", FAILED, E2BIG, 3}));
}

TEST(Iconvstr, FlushWithoutRoomIsE2BIG) {
    // All input is consumed and just SI is missing. The 0 bytes left tell this E2BIG from one
    // raised by a character.
    EXPECT_EQ(iconvstr(GA, 7, 0),
              (iconvstr_outcome{DESIGNATOR + SO + "\x30\x21", FAILED, E2BIG, 0}));
}

} // namespace
