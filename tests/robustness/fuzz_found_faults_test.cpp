// Faults that the fuzz targets found, each pinned by the input that showed it, minimised.
// Every test states what the module promises: cutting the input into pieces gives what one
// call gives.
#include "robustness/robustness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t BOTH_RESTORE = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;

// The text given one piece per call, each call with ample room; what a call leaves of its
// piece comes again in front of the next one. Ends at the first error that the last piece
// cannot outgrow, with the position counted from the start of the text, then flushes.
stream_outcome in_calls(const module_under_test &m, uint32_t flags,
                        const std::vector<std::string> &pieces) {
    conversion conv(m, flags);
    stream_outcome s;
    std::string pending;
    size_t pos = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        pending += pieces[i];
        const call_outcome c = conv.convert(pending, 64);
        s.out += c.out;
        pos += c.consumed;
        pending.erase(0, c.consumed);
        const bool last = i + 1 == pieces.size();
        if (c.error == EILSEQ || (c.error == EINVAL && last)) {
            s.error = c.error;
            s.error_pos = pos;
            break;
        }
    }
    s.out += conv.flush(16).out;
    return s;
}

std::string joined(const std::vector<std::string> &pieces) {
    std::string text;
    for (const std::string &p : pieces)
        text += p;
    return text;
}

struct fault {
    const char *name;
    bool reverse;
    uint32_t flags;
    std::vector<std::string> pieces;
};

class FuzzFound : public ::testing::TestWithParam<fault> {};

TEST_P(FuzzFound, PiecesGiveWhatOneCallGives) {
    const fault &f = GetParam();
    const module_under_test &m = f.reverse ? reverse_module() : forward_module();
    EXPECT_EQ(in_calls(m, f.flags, f.pieces), convert_at_once(m, f.flags, joined(f.pieces)));
}

INSTANTIATE_TEST_SUITE_P(
    Restoration, FuzzFound,
    ::testing::Values(
        // "NI--" held from one call, then "-": the unit fails, its N is written, and the
        // held "I--" is taken up as the start of an "IL--" unit without checking its L,
        // so "-41" completes it: "NA" in place of the text "NI---41".
        fault{"held_escape_tail_not_checked_against_its_new_prefix",
              false,
              BOTH_RESTORE,
              {"NI--", "-41"}},
        // A shift function that ends a call is a read without a character; the look-ahead
        // takes it for a character that is no digit and gives the unit up, while one call
        // reads it together with the digit after it and restores the byte.
        fault{"shift_function_at_a_call_end_breaks_an_escape",
              true,
              NON_ID_RESTORE_HEX,
              {"NI--C\x0F", "0"}},
        // The raw record of the read that held a character ("SI I") is still there when the
        // held I has been written as text, so the hex escape of the next illegal byte
        // repeats the SI: "IL--0FIL--A8" in place of "IL--A8".
        fault{"raw_record_of_a_held_character_repeated_in_the_next_escape",
              true,
              ILLEGAL_RESTORE_HEX | ILLEGAL_REPLACE_HEX,
              {"\x0FI", "\xA8"}},
        // A shift function read at a call end after a held character belongs to what
        // comes next: writing the held character as text must not drop it from the record,
        // or the escape of the illegal ESC $ after it misses its SO.
        fault{"shift_function_after_a_held_character_kept_for_the_next_escape",
              true,
              BOTH_RESTORE | ILLEGAL_REPLACE_HEX,
              {"N\x0E", "\x1B$\x1B$\x0F"}},
        // A designator cut by a call end, in front of the last digit of a unit: the unit
        // waits for the rest instead of being given up.
        fault{"designator_cut_inside_an_escape_gives_the_unit_up",
              true,
              BOTH_RESTORE,
              {"NI--3\x1B$", ")C1--I"}},
        // The look-ahead holds "I" (read together with the SI in front of it) when the
        // call's input ends inside the ESC sequence after it, and keeps the reader's record
        // of that read; the escape of the illegal ESC NUL in the next call then starts with
        // the SI again: "IIL--0FIL--1BIL--00" in place of "IIL--1BIL--00".
        fault{"raw_record_of_a_character_held_in_front_of_a_cut_repeated_in_the_next_escape",
              true,
              ILLEGAL_RESTORE_HEX | ILLEGAL_REPLACE_HEX,
              {"!\x0FI\x1B", std::string("\0", 1)}},
        // The designator that ended the first call stays in the reader's record while "IL-"
        // is held and the SO after it is read; when the held characters go out as text, the
        // escape of the illegal NUL in G2 repeats the designator as well as the SO.
        fault{"designator_read_before_held_characters_repeated_in_the_next_escape",
              true,
              ILLEGAL_RESTORE_HEX | ILLEGAL_REPLACE_HEX,
              {"\x1B$)C", "IL-\x0E", std::string("\0", 1)}}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Reader, FuzzFound,
    ::testing::Values(
        // The reader reads designators and shift functions together with the character
        // after them, and an error leaves the input pointer in front of all of them; so
        // the position of the error depends on whether an earlier call consumed them.
        fault{"error_position_depends_on_where_the_shift_functions_were_read",
              true,
              0,
              {"\x1B$)C", "\x0E\x30"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
