// Bad input through both modules, as tables: every byte value as a lead and as a
// continuation byte, every truncation, escape fragments, control bytes, unnamed flag bits,
// null pointers, empty areas and one-byte areas. Each case checks the error code, where the
// input pointer stops, that nothing is written past an exactly sized area, and that nothing
// is lost: what follows the trouble converts as it should.
#include "robustness/robustness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::string GA = "\xEA\xB0\x80"; // U+AC00, KS X 1001 0x3021
const std::string GA_UTF8 = GA;
const std::string GA_KR = "\x30\x21";
const std::string D = "\x1B$)C";
const std::string SO = "\x0E";
const std::string SI = "\x0F";
const std::string REPLACEMENT_UTF8 = "\xEF\xBF\xBD"; // U+FFFD, the reverse module's '?'

constexpr uint32_t ALL_ILLEGAL = ILLEGAL_DISCARD | ILLEGAL_REPLACE_CHAR | ILLEGAL_REPLACE_HEX;
constexpr uint32_t BOTH_RESTORE = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;

std::string byte(unsigned value) {
    return std::string(1, static_cast<char>(value));
}

std::string hex_unit(const char *prefix, unsigned value) {
    static const char *digits = "0123456789ABCDEF";
    return std::string(prefix) + digits[value >> 4] + digits[value & 0xF];
}

const module_under_test &module_of(bool reverse) {
    return reverse ? reverse_module() : forward_module();
}

// One row: a text, the flags, and what one call with ample room does with it.
struct row {
    std::string name;
    bool reverse;
    uint32_t flags;
    std::string input;
    call_outcome expected;
};

std::ostream &operator<<(std::ostream &os, const row &r) {
    return os << r.name;
}

std::string row_name(const ::testing::TestParamInfo<row> &info) {
    return info.param.name;
}

class OneCall : public ::testing::TestWithParam<row> {};

// The outcome with ample room, and a success again with an area exactly as large as its
// output, so that a write past it shows; then the row cut after every byte at every room.
TEST_P(OneCall, StopsCleanlyAndLosesNothing) {
    const row &r = GetParam();
    const module_under_test &m = module_of(r.reverse);
    conversion conv(m, r.flags);
    const call_outcome got = conv.convert(r.input, ample_room(r.input.size()));
    EXPECT_EQ(got, r.expected);
    if (r.expected.error == 0) {
        conversion exact(m, r.flags);
        const call_outcome e = exact.convert(r.input, r.expected.out.size());
        EXPECT_EQ(e.out, r.expected.out);
        // A full area stops the call in front of input that would have written nothing.
        if (e.error == E2BIG)
            EXPECT_LT(e.consumed, r.expected.consumed);
        else
            EXPECT_EQ(e, r.expected);
    }
    EXPECT_EQ(first_cut_that_differs(m, r.flags, r.input, r.reverse), "");
}

// ---- Every byte value -------------------------------------------------------------------

// How the UTF-8 reader takes a byte where a character starts.
enum class lead_kind { ascii, illegal, multi_byte };

lead_kind kind_of(unsigned b) {
    if (b < 0x80)
        return lead_kind::ascii;
    if (b < 0xC2 || b > 0xFD)
        return lead_kind::illegal;
    return lead_kind::multi_byte;
}

// "A", the byte, "Z": an ASCII byte is itself; a byte that cannot lead is illegal alone; a
// lead byte is illegal because "Z" cannot continue it, and "Z" is still converted.
std::vector<row> every_lead_byte() {
    std::vector<row> rows;
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::string input = "A" + byte(b) + "Z";
        const std::string tag = "forward_lead_" + hex_unit("", b);
        if (kind_of(b) == lead_kind::ascii) {
            rows.push_back({tag, false, 0, input, {input, 0, 0, 3}});
            continue;
        }
        rows.push_back({tag + "_stops", false, 0, input, {"A", FAILED, EILSEQ, 1}});
        rows.push_back({tag + "_discarded", false, ILLEGAL_DISCARD, input, {"AZ", 0, 0, 3}});
        rows.push_back({tag + "_replaced", false, ILLEGAL_REPLACE_CHAR, input, {"A?Z", 0, 0, 3}});
        rows.push_back({tag + "_hex",
                        false,
                        ILLEGAL_REPLACE_HEX,
                        input,
                        {"A" + hex_unit("IL--", b) + "Z", 0, 0, 3}});
        // At the end of the input a lead byte is the start of a truncated character.
        const call_outcome at_end = kind_of(b) == lead_kind::multi_byte
                                        ? call_outcome{"A", FAILED, EINVAL, 1}
                                        : call_outcome{"A", FAILED, EILSEQ, 1};
        rows.push_back({tag + "_at_end", false, 0, "A" + byte(b), at_end});
    }
    return rows;
}

// The byte as the fourth byte of a form that starts F0 90 80 (U+10000 and up, none of which
// KS X 1001 holds): a continuation byte completes an unrepresentable character; any other
// byte breaks the form, which is illegal up to it, and is then read as a character start.
std::vector<row> every_continuation_byte() {
    std::vector<row> rows;
    const std::string head = "A\xF0\x90\x80";
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::string input = head + byte(b) + "Z";
        const std::string tag = "forward_continuation_" + hex_unit("", b);
        if ((b & 0xC0) == 0x80) {
            rows.push_back({tag, false, 0, input, {"A?Z", 4, 0, 6}});
            continue;
        }
        rows.push_back({tag + "_stops", false, 0, input, {"A", FAILED, EILSEQ, 1}});
        const std::string after = kind_of(b) == lead_kind::ascii ? byte(b) + "Z" : "Z";
        rows.push_back({tag + "_discarded", false, ILLEGAL_DISCARD, input, {"A" + after, 0, 0, 6}});
    }
    return rows;
}

// The reverse module: the byte in the single-byte state, and as the second byte of a
// double-byte character after SO.
std::vector<row> every_reverse_byte() {
    std::vector<row> rows;
    const std::string shifted = D + SO + GA_KR; // leaves the reader in the double-byte state
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::string tag = "reverse_" + hex_unit("", b);
        if (b != 0x0E && b != 0x0F && b != 0x1B) {
            const std::string input = "A" + byte(b) + "Z";
            if (b < 0x80)
                rows.push_back({tag + "_single_byte", true, 0, input, {input, 0, 0, 3}});
            else
                rows.push_back({tag + "_single_byte", true, 0, input, {"A", FAILED, EILSEQ, 1}});
        }
        // The pair "0" and the byte: 0x3021-0x307E are all Hangul syllables of KS X 1001;
        // any other second byte leaves "0" an illegal byte alone, and is read again itself
        // (an ESC at the end of the input is then cut off).
        const std::string input = shifted + "\x30" + byte(b);
        if (b < 0x21 || b > 0x7E) {
            const call_outcome ends = b == 0x1B
                                          ? call_outcome{GA_UTF8, FAILED, EINVAL, input.size() - 1}
                                          : call_outcome{GA_UTF8, 0, 0, input.size()};
            rows.push_back({tag + "_second_byte", true, ILLEGAL_DISCARD, input, ends});
        }
    }
    return rows;
}

// A broken pair loses nothing after it: the byte that breaks it is no part of the error and
// is read again as what it is, under every flag for illegal input. The fault: the reader took
// the byte into the error, so that SI did not shift in and the ASCII after it was read as a
// pair (1B 24 29 43 0E 30 0F 58 59 0A became U+FFFD U+59B9 U+FFFD with ILLEGAL_REPLACE_CHAR).
std::vector<row> damaged_pairs() {
    struct breaker {
        const char *name;
        std::string bytes;   // the byte that breaks the pair "0" and what follows it
        std::string out;     // what they become, with @ for the error of a byte that the
                             // reader finds illegal on its own
        std::string illegal; // the bytes of that error
    };
    const std::string GAG_UTF8 = "\xEA\xB0\x81"; // U+AC01, 0x3022
    const breaker breakers[] = {
        {"si", SI + "XY\n", "XY\n", ""},
        {"so", SO + "\x30\x22", GAG_UTF8, ""},
        {"designator", D + "\x30\x22", GAG_UTF8, ""},
        {"cr", "\r\x30\x22", "@" + GAG_UTF8, "\r"},
        {"lf", "\n\x30\x22", "@" + GAG_UTF8, "\n"},
        {"space", " \x30\x22", "@" + GAG_UTF8, " "},
        {"del", "\x7F\x30\x22", "@" + GAG_UTF8, "\x7F"},
        {"byte_80", "\x80\x30\x22", "@" + GAG_UTF8, "\x80"},
        {"byte_ff", "\xFF\x30\x22", "@" + GAG_UTF8, "\xFF"},
    };
    struct way {
        const char *name;
        uint32_t flags;
        std::string (*of)(const std::string &bytes);
    };
    const way ways[] = {
        {"discarded", ILLEGAL_DISCARD, [](const std::string &) { return std::string(); }},
        {"replaced", ILLEGAL_REPLACE_CHAR, [](const std::string &) { return REPLACEMENT_UTF8; }},
        {"hex", ILLEGAL_REPLACE_HEX,
         [](const std::string &bytes) {
             std::string units;
             for (unsigned char b : bytes)
                 units += hex_unit("IL--", b);
             return units;
         }},
    };
    const std::string head = D + SO + GA_KR + "\x30";
    // A pair without a character stops the call at the pair, the designator and SO in front
    // consumed, at every cut. The fault: one call reported it at the designator.
    std::vector<row> rows = {{"pair_without_a_character_stops",
                              true,
                              0,
                              D + SO + "\x2F\x6F" + SI,
                              {"", FAILED, EILSEQ, 5}}};
    for (const breaker &b : breakers) {
        const std::string input = head + b.bytes;
        rows.push_back({std::string("broken_pair_before_") + b.name + "_stops",
                        true,
                        0,
                        input,
                        {GA_UTF8, FAILED, EILSEQ, head.size() - 1}});
        for (const way &w : ways) {
            std::string out = GA_UTF8 + w.of("\x30");
            for (char c : b.out)
                out += c == '@' ? w.of(b.illegal) : std::string(1, c);
            rows.push_back({std::string("broken_pair_before_") + b.name + "_" + w.name, true,
                            w.flags, input, call_outcome{out, 0, 0, input.size()}});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(LeadBytes, OneCall, ::testing::ValuesIn(every_lead_byte()), row_name);
INSTANTIATE_TEST_SUITE_P(ContinuationBytes, OneCall, ::testing::ValuesIn(every_continuation_byte()),
                         row_name);
INSTANTIATE_TEST_SUITE_P(DamagedPairs, OneCall, ::testing::ValuesIn(damaged_pairs()), row_name);
INSTANTIATE_TEST_SUITE_P(ReverseBytes, OneCall, ::testing::ValuesIn(every_reverse_byte()),
                         row_name);

// Every second byte of a double-byte character in 0x21-0x7E decodes to one character that
// converts back to the same two bytes.
TEST(ReverseBytes, EverySecondByteInRangeIsOneSyllable) {
    for (unsigned b = 0x21; b <= 0x7E; ++b) {
        SCOPED_TRACE(b);
        conversion back(reverse_module(), 0);
        const call_outcome decoded = back.convert(D + SO + "\x30" + byte(b), 16);
        ASSERT_EQ(decoded.error, 0);
        ASSERT_EQ(decoded.out.size(), 3u);
        EXPECT_EQ(convert_at_once(forward_module(), 0, decoded.out).out,
                  D + SO + "\x30" + byte(b) + SI);
    }
}

// ---- Every truncation -------------------------------------------------------------------

const std::vector<std::string> FORMS = {
    "\xC3\xA9",                 // U+00E9
    GA,                         // U+AC00
    "\xF0\x9F\x98\x80",         // U+1F600
    "\xF8\x88\x80\x80\x80",     // 0x200000
    "\xFC\x84\x80\x80\x80\x80", // 0x4000000
};

// Outside string mode a form cut off by the end of the input is EINVAL at its first byte,
// whatever the flags: the caller may still bring the rest.
std::vector<row> every_truncation() {
    std::vector<row> rows;
    for (const std::string &form : FORMS) {
        for (size_t len = 1; len < form.size(); ++len) {
            const std::string tag = "forward_" + std::to_string(form.size()) +
                                    "_byte_form_cut_to_" + std::to_string(len);
            const std::string input = "A" + form.substr(0, len);
            rows.push_back({tag, false, 0, input, {"A", FAILED, EINVAL, 1}});
            rows.push_back(
                {tag + "_any_flag", false, ALL_ILLEGAL, input, {"A", FAILED, EINVAL, 1}});
        }
    }
    const std::string pair = D + SO + GA_KR;
    for (size_t len = 1; len < pair.size(); ++len) {
        if (len == 4 || len == 5)
            continue; // the designator, and the designator with SO, are complete
        // Past the designator and SO, those are consumed and the cut first byte is where
        // the input stops.
        const size_t stop = len > 5 ? 1 + 5 : 1;
        rows.push_back({"reverse_cut_to_" + std::to_string(len),
                        true,
                        ALL_ILLEGAL,
                        "A" + pair.substr(0, len),
                        {"A", FAILED, EINVAL, stop}});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Truncations, OneCall, ::testing::ValuesIn(every_truncation()), row_name);

struct string_outcome {
    std::string out;
    size_t result;
    int error;
    size_t in_left;

    bool operator==(const string_outcome &) const = default;
};

string_outcome iconvstr(bool reverse, const std::string &input, size_t room, int flags) {
    auto in = exact_block(input.size());
    std::memcpy(in.get(), input.data(), input.size());
    std::unique_ptr<char[]> out(new char[room]);
    size_t il = input.size(), ol = room;
    errno = 0;
    const size_t r = module_of(reverse).iconvstr(in.get(), &il, out.get(), &ol, flags);
    return {std::string(out.get(), room - ol), r, r == FAILED ? errno : 0, il};
}

// In string mode the truncated tail is the end of the string: replaced by '?' as a whole,
// or reported with EINVAL and the tail left unconverted.
TEST(Truncations, InStringModeTheTailIsReplacedOrReported) {
    for (const std::string &form : FORMS) {
        for (size_t len = 1; len < form.size(); ++len) {
            SCOPED_TRACE(std::to_string(form.size()) + "-byte form cut to " + std::to_string(len));
            const std::string input = "A" + form.substr(0, len);
            EXPECT_EQ(iconvstr(false, input, 2, ILLEGAL_REPLACE_CHAR),
                      (string_outcome{"A?", 0, 0, 0}));
            EXPECT_EQ(iconvstr(false, input, 2, 0), (string_outcome{"A", FAILED, EINVAL, len}));
        }
    }
    EXPECT_EQ(iconvstr(true, "A\x1B$", 4, ILLEGAL_REPLACE_CHAR),
              (string_outcome{"A" + REPLACEMENT_UTF8, 0, 0, 0}));
    EXPECT_EQ(iconvstr(true, "A\x1B$", 4, 0), (string_outcome{"A", FAILED, EINVAL, 2}));
}

// ---- Escape fragments ---------------------------------------------------------------------

// A conversion call followed by a flush; the flush writes what a partial escape held back.
struct flushed_row {
    const char *name;
    bool reverse;
    uint32_t flags;
    std::string input;
    std::string out;
    int error;
    size_t error_pos;
};

class Flushed : public ::testing::TestWithParam<flushed_row> {};

TEST_P(Flushed, ConvertsAndFlushes) {
    const flushed_row &r = GetParam();
    EXPECT_EQ(convert_at_once(module_of(r.reverse), r.flags, r.input),
              (stream_outcome{r.out, r.error, r.error_pos}));
    EXPECT_EQ(first_cut_that_differs(module_of(r.reverse), r.flags, r.input, r.reverse), "");
}

INSTANTIATE_TEST_SUITE_P(
    EscapeFragments, Flushed,
    ::testing::Values(
        flushed_row{"prefix_only_is_text", false, BOTH_RESTORE, "IL--", "IL--", 0, 0},
        flushed_row{"one_digit_is_text", false, BOTH_RESTORE, "IL--4", "IL--4", 0, 0},
        flushed_row{"unit_upper_case", false, BOTH_RESTORE, "IL--4F", "O", 0, 0},
        flushed_row{"unit_lower_case_digits", false, BOTH_RESTORE, "IL--4f", "O", 0, 0},
        flushed_row{"lower_case_prefix_is_text", false, BOTH_RESTORE, "il--4f", "il--4f", 0, 0},
        flushed_row{"mixed_case_prefix_is_text", false, BOTH_RESTORE, "Il--41", "Il--41", 0, 0},
        flushed_row{"digit_out_of_range_is_text", false, BOTH_RESTORE, "IL--4g", "IL--4g", 0, 0},
        flushed_row{"short_prefix_is_text", false, BOTH_RESTORE, "IL-41", "IL-41", 0, 0},
        flushed_row{"non_id_unit_lower_case", false, BOTH_RESTORE, "NI--c3NI--a9", "\xC3\xA9", 0,
                    0},
        flushed_row{"escape_byte_restored_raw", false, ILLEGAL_RESTORE_HEX, GA + "IL--1B",
                    D + SO + GA_KR + "\x1B" + SI, 0, 0},
        flushed_row{"reverse_designator_alone", true, 0, D, "", 0, 0},
        flushed_row{"reverse_lower_case_designator", true, 0, "\x1B$)c", "", EILSEQ, 0},
        flushed_row{"reverse_lower_case_designator_discarded", true, ILLEGAL_DISCARD, "\x1B$)c",
                    ")c", 0, 0},
        flushed_row{"reverse_other_designator", true, ILLEGAL_DISCARD, "\x1B(BA", "BA", 0, 0},
        flushed_row{"reverse_escape_at_end", true, 0, "A\x1B", "A", EINVAL, 1},
        flushed_row{"reverse_escape_unit", true, ILLEGAL_RESTORE_HEX, "IL--e9", "\xE9", 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- NUL, SO, SI and ESC --------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    ControlBytes, Flushed,
    ::testing::Values(
        flushed_row{"nul_is_a_character", false, 0, std::string("A\0B", 3), std::string("A\0B", 3),
                    0, 0},
        flushed_row{"nul_after_hangul", false, 0, GA + std::string("\0", 1),
                    D + SO + GA_KR + SI + std::string("\0", 1), 0, 0},
        // ASCII control characters are written as they are, so these three too.
        flushed_row{"so_si_esc_as_themselves", false, 0, "A\x0E\x0F\x1B", "A\x0E\x0F\x1B", 0, 0},
        flushed_row{"so_after_hangul", false, 0, GA + SO, D + SO + GA_KR + SI + SO, 0, 0},
        flushed_row{"reverse_nul", true, 0, std::string("A\0B", 3), std::string("A\0B", 3), 0, 0},
        flushed_row{"reverse_nul_while_shifted_out", true, 0, D + SO + GA_KR + std::string("\0", 1),
                    GA_UTF8, EILSEQ, 7},
        flushed_row{"reverse_shift_functions_alone", true, 0, SO + SI + SO + SI + "A", "A", 0, 0},
        flushed_row{"reverse_so_without_designator", true, 0, SO + GA_KR + SI, GA_UTF8, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ControlBytes, NulInStringModeEndsTheStringOrIsSkipped) {
    const std::string input("A\0B", 3);
    EXPECT_EQ(iconvstr(false, input, 2, 0), (string_outcome{"A", 0, 0, 2}));
    EXPECT_EQ(iconvstr(false, input, 2, SKIP_NUL), (string_outcome{"AB", 0, 0, 0}));
    EXPECT_EQ(iconvstr(true, input, 2, 0), (string_outcome{"A", 0, 0, 2}));
    EXPECT_EQ(iconvstr(true, input, 2, SKIP_NUL), (string_outcome{"AB", 0, 0, 0}));
    // NULs that SKIP_NUL drops after the output is full write nothing: the string is whole.
    for (const bool reverse : {false, true})
        EXPECT_EQ(iconvstr(reverse, std::string("AB\0\0", 4), 2, SKIP_NUL),
                  (string_outcome{"AB", 0, 0, 0}));
}

// ---- Flag words with unnamed bits ----------------------------------------------------------

// Bits that name no behaviour, alone and all together, on texts with every kind of trouble.
TEST(UnnamedFlagBits, ChangeNothing) {
    const uint32_t bits[] = {0x0004, 0x0008, 0x0080, 0x8000, 0x10000, 0x80000000, 0xFFFF80FC};
    const std::string forward_text = "A" + GA + "\xC3\xA9\xFFIL--41\xE4";
    const std::string reverse_text = "A" + D + SO + GA_KR + "\x2F\x21\x0A" + SI + "\x80\x1B";
    const uint32_t bases[] = {0, ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX, ILLEGAL_DISCARD};
    for (uint32_t base : bases) {
        for (uint32_t bit : bits) {
            SCOPED_TRACE(testing::Message() << std::hex << base << " | " << bit);
            EXPECT_EQ(convert_at_once(forward_module(), base | bit, forward_text),
                      convert_at_once(forward_module(), base, forward_text));
            EXPECT_EQ(convert_at_once(reverse_module(), base | bit, reverse_text),
                      convert_at_once(reverse_module(), base, reverse_text));
        }
    }
}

// ---- Null pointers ---------------------------------------------------------------------

class NullPointers : public ::testing::TestWithParam<bool> {};

// A null descriptor and the all-ones value a failed open returns are no conversion: every
// entry point answers them with EBADF. The all-ones value crashed _icv_iconv and
// _icv_iconvctl.
TEST_P(NullPointers, NoDescriptorIsEBADF) {
    const module_under_test &m = module_of(GetParam());
    for (void *cd : {static_cast<void *>(nullptr), reinterpret_cast<void *>(-1)}) {
        SCOPED_TRACE(cd == nullptr ? "null" : "all ones");
        char in[1] = {'A'};
        char out[1];
        char *ip = in, *op = out;
        size_t il = 1, ol = 1;
        errno = 0;
        EXPECT_EQ(m.iconv(cd, &ip, &il, &op, &ol), FAILED);
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(ip, in);
        EXPECT_EQ(il, 1u);
        EXPECT_EQ(op, out);
        EXPECT_EQ(ol, 1u);
        errno = 0;
        EXPECT_EQ(m.iconv(cd, nullptr, nullptr, nullptr, nullptr), FAILED);
        EXPECT_EQ(errno, EBADF);
        int arg = 7;
        errno = 0;
        EXPECT_EQ(m.iconvctl(cd, CTL_SET_FLAGS, &arg), -1);
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(m.iconvctl(cd, CTL_GET_FLAGS, &arg), -1);
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(arg, 7);
        errno = 0;
        m.close(cd);
        EXPECT_EQ(errno, EBADF);
    }
}

TEST_P(NullPointers, NullInputPointerFlushes) {
    const bool reverse = GetParam();
    const module_under_test &m = module_of(reverse);
    const std::string expected_flush = reverse ? "" : SI;
    for (bool pointer_to_null : {false, true}) {
        conversion conv(m, 0);
        conv.convert(reverse ? D + SO + GA_KR : GA, 16);
        char *null_input = nullptr;
        char out[1];
        char *op = out;
        size_t ol = 1;
        size_t il = 5;
        EXPECT_EQ(m.iconv(conv.cd(), pointer_to_null ? &null_input : nullptr, &il, &op, &ol), 0u);
        EXPECT_EQ(std::string(out, op), expected_flush);
        EXPECT_EQ(il, 5u); // the input count is not used
    }
}

TEST_P(NullPointers, NullOutputPointerWithNullInputResets) {
    const bool reverse = GetParam();
    const module_under_test &m = module_of(reverse);
    for (bool pointer_to_null : {false, true}) {
        conversion conv(m, 0);
        conv.convert(reverse ? D + SO + GA_KR : GA, 16);
        char *null_output = nullptr;
        size_t ol = 0;
        EXPECT_EQ(
            m.iconv(conv.cd(), nullptr, nullptr, pointer_to_null ? &null_output : nullptr, &ol),
            0u);
        // After the reset the reader is in the single-byte state again, and the writer
        // writes the designator again.
        if (reverse)
            EXPECT_EQ(conv.convert("++", 4), (call_outcome{"++", 0, 0, 2}));
        else
            EXPECT_EQ(conv.convert(GA, 7), (call_outcome{D + SO + GA_KR, 0, 0, 3}));
    }
}

INSTANTIATE_TEST_SUITE_P(BothModules, NullPointers, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "reverse" : "forward"; });

// ---- Empty areas -----------------------------------------------------------------------

TEST(EmptyAreas, ZeroInputCountConvertsNothing) {
    for (bool reverse : {false, true}) {
        conversion conv(module_of(reverse), 0);
        EXPECT_EQ(conv.convert("", 8), (call_outcome{"", 0, 0, 0}));
        EXPECT_EQ(conv.convert("", 0), (call_outcome{"", 0, 0, 0}));
    }
}

TEST(EmptyAreas, ZeroOutputCountWithInputIsE2BIG) {
    for (bool reverse : {false, true}) {
        conversion conv(module_of(reverse), 0);
        EXPECT_EQ(conv.convert("A", 0), (call_outcome{"", FAILED, E2BIG, 0}));
        EXPECT_EQ(conv.convert("A", 1), (call_outcome{"A", 0, 0, 1}));
    }
}

TEST(EmptyAreas, FlushWithoutRoom) {
    conversion shifted_in(forward_module(), 0);
    shifted_in.convert("A", 1);
    EXPECT_EQ(shifted_in.flush(0), (call_outcome{"", 0, 0, 0}));
    conversion shifted_out(forward_module(), 0);
    shifted_out.convert(GA, 7);
    EXPECT_EQ(shifted_out.flush(0), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(shifted_out.flush(1), (call_outcome{SI, 0, 0, 0}));
    conversion held(forward_module(), ILLEGAL_RESTORE_HEX);
    held.convert("IL", 1);
    EXPECT_EQ(held.flush(1), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(held.flush(2), (call_outcome{"IL", 0, 0, 0}));
}

TEST(EmptyAreas, StringModeWithoutRoom) {
    EXPECT_EQ(iconvstr(false, "", 0, 0), (string_outcome{"", 0, 0, 0}));
    EXPECT_EQ(iconvstr(false, "A", 0, 0), (string_outcome{"", FAILED, E2BIG, 1}));
    EXPECT_EQ(iconvstr(true, "A", 0, 0), (string_outcome{"", FAILED, E2BIG, 1}));
}

// ---- A one-byte output area for every kind of character ------------------------------------

struct one_byte_row {
    const char *name;
    bool reverse;
    uint32_t flags;
    std::string before; // converted first, with room
    std::string input;
    call_outcome expected; // of the call with one byte of room
};

class OneByteArea : public ::testing::TestWithParam<one_byte_row> {};

// The call with one byte of room, then the rest with ample room: together they give what
// one call with room gives.
TEST_P(OneByteArea, FitsOrIsE2BIGAndLosesNothing) {
    const one_byte_row &r = GetParam();
    const module_under_test &m = module_of(r.reverse);
    conversion whole(m, r.flags);
    std::string all = whole.convert(r.before + r.input, 64).out;
    all += whole.flush(8).out;

    conversion conv(m, r.flags);
    std::string out = conv.convert(r.before, 64).out;
    const call_outcome one = conv.convert(r.input, 1);
    EXPECT_EQ(one, r.expected);
    out += one.out;
    out += conv.convert(r.input.substr(one.consumed), 64).out;
    out += conv.flush(8).out;
    EXPECT_EQ(out, all);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OneByteArea,
    ::testing::Values(
        one_byte_row{"ascii", false, 0, "", "AB", {"A", FAILED, E2BIG, 1}},
        one_byte_row{"nul", false, 0, "", std::string("\0", 1), {std::string("\0", 1), 0, 0, 1}},
        one_byte_row{"first_hangul", false, 0, "", GA, {"", FAILED, E2BIG, 0}},
        one_byte_row{"hangul_after_hangul", false, 0, GA, GA, {"", FAILED, E2BIG, 0}},
        one_byte_row{"ascii_after_hangul", false, 0, GA, "A", {"", FAILED, E2BIG, 0}},
        one_byte_row{
            "hangul_after_ascii_after_hangul", false, 0, GA + "A", GA, {"", FAILED, E2BIG, 0}},
        one_byte_row{"unrepresentable", false, 0, "", "\xC3\xA9", {"?", 2, 0, 2}},
        one_byte_row{
            "unrepresentable_after_hangul", false, 0, GA, "\xC3\xA9", {"", FAILED, E2BIG, 0}},
        one_byte_row{"unrepresentable_as_hex",
                     false,
                     NON_ID_REPLACE_HEX,
                     "",
                     "\xC3\xA9",
                     {"", FAILED, E2BIG, 0}},
        one_byte_row{"unrepresentable_discarded",
                     false,
                     NON_ID_DISCARD,
                     "",
                     "\xC3\xA9"
                     "A",
                     {"A", 2, 0, 3}},
        one_byte_row{"illegal_replaced", false, ILLEGAL_REPLACE_CHAR, "", "\xFF", {"?", 0, 0, 1}},
        one_byte_row{
            "illegal_as_hex", false, ILLEGAL_REPLACE_HEX, "", "\xFF", {"", FAILED, E2BIG, 0}},
        one_byte_row{"illegal_discarded", false, ILLEGAL_DISCARD, "", "\xFF", {"", 0, 0, 1}},
        one_byte_row{"restored_escape", false, ILLEGAL_RESTORE_HEX, GA, "IL--41", {"A", 0, 0, 6}},
        one_byte_row{"truncated", false, 0, "", "\xE4\xB8", {"", FAILED, EINVAL, 0}},
        one_byte_row{"reverse_ascii", true, 0, "", "AB", {"A", FAILED, E2BIG, 1}},
        one_byte_row{"reverse_hangul", true, 0, "", D + SO + GA_KR, {"", FAILED, E2BIG, 0}},
        one_byte_row{
            "reverse_ascii_after_hangul", true, 0, D + SO + GA_KR, SI + "A", {"A", 0, 0, 2}},
        one_byte_row{"reverse_illegal_replaced",
                     true,
                     ILLEGAL_REPLACE_CHAR,
                     "",
                     "\x80",
                     {"", FAILED, E2BIG, 0}},
        one_byte_row{"reverse_truncated", true, 0, "", "\x1B$)", {"", FAILED, EINVAL, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
