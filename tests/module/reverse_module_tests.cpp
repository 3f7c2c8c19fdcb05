// The reverse module, ISO-2022-KR to UTF-8, through its entry points, and the round trip
// through both modules.
#include "encodings/ksx1001.h"
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

const std::string HEAD = "\x1B$)C\x0E";
const std::string SI = "\x0F";

std::string utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST(ReverseModule, DecodesDesignatorShiftsAndCharacters) {
    conversion c(reverse_module(), 0);
    EXPECT_EQ(c.convert(HEAD + "\x30\x21" + SI + "A", 16), (call_outcome{"\xEA\xB0\x80"
                                                                         "A",
                                                                         0, 0, 9}));
}

TEST(ReverseModule, IllegalSequencesStopAtTheirFirstByte) {
    struct row {
        const char *name;
        std::string input;
        call_outcome expected;
    };
    const row rows[] = {
        {"eight_bit_byte", "A\x80", {"A", FAILED, EILSEQ, 1}},
        // The designator and SO before a bad sequence are consumed, so that a caller who
        // steps over the bad bytes goes on in the shift state they set.
        {"line_feed_while_shifted_out", HEAD + "\x0A", {"", FAILED, EILSEQ, 5}},
        {"second_byte_out_of_range", HEAD + "\x30\x0A", {"", FAILED, EILSEQ, 5}},
        {"wrong_designator", "A\x1B$)D", {"A", FAILED, EILSEQ, 1}},
        // Reported at the pair, as after a cut in front of it. The fault: reported at the
        // designator, so that a caller stepping over one byte read the Korean after it as
        // ASCII.
        {"code_outside_the_table", HEAD + "\x2F\x21", {"", FAILED, EILSEQ, 5}},
    };
    for (const row &r : rows) {
        conversion c(reverse_module(), 0);
        EXPECT_EQ(c.convert(r.input, 16), r.expected) << r.name;
    }
}

TEST(ReverseModule, SequencesCutAtTheEndAreEinval) {
    for (const std::string input : {"A\x1B", "A\x1B$", "A\x1B$)"}) {
        conversion c(reverse_module(), 0);
        EXPECT_EQ(c.convert(input, 16), (call_outcome{"A", FAILED, EINVAL, 1})) << input.size();
    }
    conversion c(reverse_module(), 0);
    EXPECT_EQ(c.convert("A\x1B$)C\x0E\x30", 16), (call_outcome{"A", FAILED, EINVAL, 6}));
}

// The escape carries the designator and the shift function that came before the
// illegal byte, so that restoring it gives back the whole sequence.
TEST(ReverseModule, HexEscapeOfIllegalInputKeepsItsShiftContext) {
    conversion c(reverse_module(), ILLEGAL_REPLACE_HEX);
    EXPECT_EQ(c.convert(HEAD + "\x0A", 64),
              (call_outcome{"IL--1BIL--24IL--29IL--43IL--0EIL--0A", 0, 0, 6}));
}

// A character that did not fit must not leave its raw record behind: the retry would
// take the failed attempt's SI for a shift function read before it.
TEST(ReverseModule, RetryAfterE2BIGEscapesTheSameBytes) {
    conversion c(reverse_module(), ILLEGAL_REPLACE_HEX);
    const std::string input = HEAD + "\x30\x21" + SI + "\x80";
    const call_outcome first = c.convert(input, 3 + 11);
    ASSERT_EQ(first, (call_outcome{"\xEA\xB0\x80", FAILED, E2BIG, 8}));
    EXPECT_EQ(c.convert(input.substr(first.consumed), 12), (call_outcome{"IL--0FIL--80", 0, 0, 1}));
}

TEST(ReverseModule, DiscardSkipsTheIllegalByteAndStaysShiftedOut) {
    conversion c(reverse_module(), ILLEGAL_DISCARD);
    EXPECT_EQ(c.convert(HEAD + "\x30\x21\x0A\x30\x22", 16).out, "\xEA\xB0\x80\xEA\xB0\x81");
}

// A designator names the set that SO invokes and changes nothing about the shift state: read
// while shifted out, it leaves the reader shifted out (the reader used to drop to ASCII there
// and read 1B 24 29 43 0E 1B 24 29 43 30 21 0F as "0!"). A byte restored from a hex escape
// goes out as spelled, shift functions included, with no SI added. Each stream is converted
// in one call and cut in two at every byte.
TEST(ReverseModule, DesignatorReadWhileShiftedOutLeavesTheReaderShiftedOut) {
    const std::string D = "\x1B$)C";
    const std::string SO = "\x0E";
    const std::string GA = utf8(0xAC00), GAK = utf8(0xAC01);
    struct row {
        const char *name;
        uint32_t flags;
        std::string input;
        std::string expected;
    };
    const row rows[] = {
        {"designator_after_so", 0, D + SO + D + "\x30\x21" + SI, GA},
        {"designator_between_syllables", 0, D + SO + "\x30\x21" + D + "\x30\x22" + SI, GA + GAK},
        {"designators_in_a_row_after_so", 0, D + SO + D + D + "\x30\x21\x30\x22" + SI + "B",
         GA + GAK + "B"},
        {"designator_before_si", 0, D + SO + "\x30\x21" + D + SI + "A", GA + "A"},
        {"designators_while_shifted_in", 0, D + D + "A" + SO + "\x30\x21" + SI, "A" + GA},
        {"designator_and_illegal_byte_while_shifted_out", ILLEGAL_DISCARD,
         D + SO + D + "\x80\x30\x21" + SI, GA},
        {"restored_shift_functions_are_written_as_spelled", ILLEGAL_RESTORE_HEX,
         "IL--1BIL--24IL--29IL--43IL--0E" + D + SO + D + "\x30\x21" + SI + "IL--0E",
         D + SO + GA + SO},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(convert_at_once(reverse_module(), r.flags, r.input),
                  (stream_outcome{r.expected}));
        for (size_t cut = 1; cut < r.input.size(); ++cut) {
            bool first = true;
            const stream_outcome pieces = convert_in_pieces(
                reverse_module(), r.flags, r.input,
                [&] { return std::exchange(first, false) ? cut : r.input.size(); },
                [&] { return ample_room(r.input.size()); });
            EXPECT_EQ(pieces, (stream_outcome{r.expected})) << "cut at " << cut;
        }
    }
}

TEST(ReverseModule, UserDefinedAreaAndRowC9Syllables) {
    conversion c(reverse_module(), 0);
    EXPECT_EQ(c.convert(HEAD + "\x49\x21\x49\x7A\x7E\x7E", 16).out,
              utf8(0xF700) + utf8(0xB894) + utf8(0xF7BB));
}

// The fault: a NUL right after the character that filled the output gave E2BIG in a
// one-shot string conversion, though the string ends there and all of it fitted.
TEST(ReverseModule, IconvstrNulRightAfterAFullOutputEndsTheString) {
    struct row {
        std::string input;
        size_t room;
        std::string out;
        size_t in_left;
    };
    for (const row &r :
         {row{std::string("ab\0cd", 5), 2, "ab", 3},
          // SI is consumed, as with room to spare.
          row{HEAD + "\x30\x21" + SI + std::string("\0X", 2), 3, "\xEA\xB0\x80", 2}}) {
        auto in = exact_block(r.input.size());
        memcpy(in.get(), r.input.data(), r.input.size());
        auto out = exact_block(r.room);
        size_t il = r.input.size(), ol = r.room;
        errno = 0;
        EXPECT_EQ(reverse_module().iconvstr(in.get(), &il, out.get(), &ol, 0), 0u)
            << strerror(errno);
        EXPECT_EQ(std::string(out.get(), r.room - ol), r.out);
        EXPECT_EQ(il, r.in_left);
    }
}

// Random text of KS X 1001 characters and ASCII survives both modules.
TEST(RoundTrip, KsX1001TextSurvivesBothModules) {
    std::mt19937 rng(1557);
    std::uniform_int_distribution<size_t> entry(0, UNI2EUC_TBL_LEN - 1);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            if (rng() % 3 == 0)
                text += static_cast<char>(0x20 + rng() % 0x5F);
            else
                text += utf8(uni2euc_tbl[entry(rng)][0]);
        }
        const stream_outcome encoded = convert_at_once(forward_module(), 0, text);
        ASSERT_EQ(encoded.error, 0);
        const stream_outcome decoded = convert_at_once(reverse_module(), 0, encoded.out);
        ASSERT_EQ(decoded.error, 0);
        EXPECT_EQ(decoded.out, text) << "round " << round;
    }
}

// The reader takes shift functions and designators together with the character after
// them. When that character's code is outside the table, one call reports it in front of
// them, while a call that starts behind them, because an earlier call ended there, reports
// it at the character itself. The output is the same either way, and only such bytes lie
// between the two positions.
bool same_outcome(const stream_outcome &pieces, const stream_outcome &whole,
                  const std::string &input) {
    if (pieces.out != whole.out || pieces.error != whole.error)
        return false;
    const size_t from = std::min(pieces.error_pos, whole.error_pos);
    const size_t to = std::max(pieces.error_pos, whole.error_pos);
    const std::string between = input.substr(from, to - from);
    const std::string designator = "\x1B$)C";
    for (size_t i = 0; i < between.size();) {
        if (between[i] == '\x0E' || between[i] == '\x0F') {
            ++i;
        } else if (between.compare(i, designator.size(), designator) == 0) {
            i += designator.size();
        } else {
            return false;
        }
    }
    return true;
}

// Whatever the cuts, decoding gives what one call gives.
TEST(RoundTrip, DecodingWithRandomCutsGivesWhatOneCallGives) {
    std::mt19937 rng(2022);
    std::uniform_int_distribution<size_t> entry(0, UNI2EUC_TBL_LEN - 1);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += rng() % 2 ? utf8(uni2euc_tbl[entry(rng)][0])
                              : std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 26));
        const std::string encoded = convert_at_once(forward_module(), 0, text).out;
        // Illegal bytes here and there, handled by a random illegal flag.
        std::string damaged = encoded;
        if (rng() % 2)
            damaged.insert(rng() % (damaged.size() + 1), 1, static_cast<char>(0x80 + rng() % 0x80));
        const uint32_t flags =
            std::vector<uint32_t>{0, ILLEGAL_DISCARD, ILLEGAL_REPLACE_CHAR, ILLEGAL_REPLACE_HEX,
                                  ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX}[rng() % 5];
        const stream_outcome whole = convert_at_once(reverse_module(), flags, damaged);
        std::mt19937 cuts(static_cast<uint32_t>(rng()));
        const stream_outcome pieces = convert_in_pieces(
            reverse_module(), flags, damaged, [&] { return 1 + cuts() % 9; },
            [&] { return 1 + cuts() % 7; });
        EXPECT_TRUE(same_outcome(pieces, whole, damaged))
            << "input \"" << printable(damaged) << "\" flags " << flags << "\n  in pieces "
            << ::testing::PrintToString(pieces) << "\n  one call  "
            << ::testing::PrintToString(whole);
    }
}

} // namespace
