// Buffers whose end lies right before an inaccessible page: a write past the output area or
// a read past the input faults at once, in any build. Every output size from 0 to the whole
// output is tried, for texts whose end is the hard part for a writer or a reader: a
// double-byte character after ASCII, a hex escape, a truncated sequence.
#include "robustness/robustness.h"

#include <gtest/gtest.h>

namespace {

const std::string GA = "\xEA\xB0\x80"; // U+AC00
const std::string E_ACUTE = "\xC3\xA9";
const std::string DESIGNATOR = "\x1B$)C";

struct guard_case {
    const char *name;
    bool reverse;
    uint32_t flags;
    std::string input;
};

const module_under_test &module_of(const guard_case &c) {
    return c.reverse ? reverse_module() : forward_module();
}

// The conversion with ample heap buffers: the conversion call and the flush after it.
struct whole_conversion {
    call_outcome converted;
    std::string flushed;
};

whole_conversion reference(const guard_case &c) {
    conversion conv(module_of(c), c.flags);
    whole_conversion w{conv.convert(c.input, ample_room(c.input.size())), ""};
    w.flushed = conv.flush(16).out;
    return w;
}

bool starts_with(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

const guard_case CASES[] = {
    {"forward_double_byte_after_ascii", false, 0, "A" + GA},
    {"forward_hex_escape_of_illegal_byte", false, ILLEGAL_REPLACE_HEX, "A" + GA + "\xFF"},
    {"forward_hex_escape_of_unrepresentable", false, NON_ID_REPLACE_HEX, "A" + GA + E_ACUTE},
    {"forward_restored_escape", false, ILLEGAL_RESTORE_HEX, GA + "IL--41"},
    {"forward_partial_escape_held", false, ILLEGAL_RESTORE_HEX, GA + "IL--4"},
    {"forward_truncated_sequence", false, 0, "A" + GA + "\xE4\xB8"},
    {"reverse_double_byte_after_ascii", true, 0, "A" + DESIGNATOR + "\x0E\x30\x21"},
    {"reverse_hex_escape_of_illegal_byte", true, ILLEGAL_REPLACE_HEX,
     "A" + DESIGNATOR + "\x0E\x30\x21\x0E\x0A"},
    {"reverse_hex_escape_of_unrepresentable", true, NON_ID_REPLACE_HEX,
     "A" + DESIGNATOR + "\x0E\x2F\x21"},
    {"reverse_truncated_double_byte", true, 0, "A" + DESIGNATOR + "\x0E\x30\x21\x30"},
    {"reverse_truncated_designator", true, 0, "A\x1B$)"},
    {"reverse_partial_escape_held", true, NON_ID_RESTORE_HEX, "ANI--C"},
};

struct guard_param {
    guard_case c;
    guarded where;
};

std::vector<guard_param> all_params() {
    std::vector<guard_param> params;
    for (const guard_case &c : CASES)
        for (guarded where : {guarded::input, guarded::output})
            params.push_back({c, where});
    return params;
}

std::string param_name(const ::testing::TestParamInfo<guard_param> &info) {
    return std::string(info.param.c.name) +
           (info.param.where == guarded::input ? "_input_guarded" : "_output_guarded");
}

class GuardPage : public ::testing::TestWithParam<guard_param> {};

// A first call with every output size from 0 up, the rest of the input converted after it
// with ample room: the first call writes a prefix of the whole output, stops cleanly with
// E2BIG when the area is too small, and the two calls together give the whole conversion.
TEST_P(GuardPage, EveryOutputSizeWritesAPrefixAndLosesNothing) {
    const guard_param &p = GetParam();
    const whole_conversion ref = reference(p.c);
    ASSERT_NE(ref.converted.error, E2BIG);
    for (size_t room = 0; room <= ref.converted.out.size(); ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        conversion conv(module_of(p.c), p.c.flags);
        const call_outcome first = call_with(module_of(p.c), conv.cd(), p.c.input, room, p.where);
        ASSERT_TRUE(starts_with(ref.converted.out, first.out));
        if (first.error != E2BIG) {
            EXPECT_EQ(first, ref.converted);
            continue;
        }
        const call_outcome rest =
            conv.convert(p.c.input.substr(first.consumed), ample_room(p.c.input.size()));
        EXPECT_EQ(first.out + rest.out, ref.converted.out);
        EXPECT_EQ(rest.error, ref.converted.error);
        EXPECT_EQ(first.consumed + rest.consumed, ref.converted.consumed);
        EXPECT_EQ(conv.flush(16).out, ref.flushed);
    }
}

// After the whole input, a flush into every area size up to what it writes: too small is
// E2BIG with nothing written, and a second flush with room writes all of it.
TEST_P(GuardPage, FlushIntoEveryAreaSize) {
    const guard_param &p = GetParam();
    const whole_conversion ref = reference(p.c);
    for (size_t room = 0; room <= ref.flushed.size(); ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        conversion conv(module_of(p.c), p.c.flags);
        conv.convert(p.c.input, ample_room(p.c.input.size()));
        const call_outcome f = flush_guarded(module_of(p.c), conv.cd(), room);
        if (room < ref.flushed.size()) {
            EXPECT_EQ(f, (call_outcome{"", FAILED, E2BIG, 0}));
            EXPECT_EQ(flush_guarded(module_of(p.c), conv.cd(), ref.flushed.size()).out,
                      ref.flushed);
        } else {
            EXPECT_EQ(f, (call_outcome{ref.flushed, 0, 0, 0}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, GuardPage, ::testing::ValuesIn(all_params()), param_name);

// ---- One-shot string conversion -------------------------------------------------------

struct string_outcome {
    std::string out;
    size_t result;
    int error;
    size_t in_left;

    bool operator==(const string_outcome &) const = default;
};

string_outcome iconvstr_with(const guard_case &c, size_t room, guarded where) {
    guarded_area in_area(where == guarded::input ? c.input : std::string());
    guarded_area out_area(where == guarded::output ? room : 0);
    std::unique_ptr<char[]> heap_in, heap_out;
    char *in = in_area.data();
    char *out = out_area.data();
    if (where == guarded::output) {
        heap_in.reset(new char[c.input.size()]);
        std::memcpy(heap_in.get(), c.input.data(), c.input.size());
        in = heap_in.get();
    } else {
        heap_out.reset(new char[room]);
        out = heap_out.get();
    }
    size_t il = c.input.size();
    size_t ol = room;
    errno = 0;
    const size_t r = module_of(c).iconvstr(in, &il, out, &ol, static_cast<int>(c.flags));
    return {std::string(out, room - ol), r, r == FAILED ? errno : 0, il};
}

const guard_case STRING_CASES[] = {
    {"forward_double_byte_after_ascii", false, 0, "A" + GA},
    {"forward_truncated_replaced", false, ILLEGAL_REPLACE_CHAR, "A" + GA + "\xE4\xB8"},
    {"forward_truncated_reported", false, 0, "A" + GA + "\xE4\xB8"},
    {"forward_nul_ends_the_string", false, 0, GA + std::string("\0B", 2)},
    {"reverse_double_byte_after_ascii", true, 0, "A" + DESIGNATOR + "\x0E\x30\x21"},
    {"reverse_truncated_replaced", true, ILLEGAL_REPLACE_CHAR, "A" + DESIGNATOR + "\x0E\x30"},
    {"reverse_truncated_reported", true, 0, "A\x1B$)"},
};

std::vector<guard_param> string_params() {
    std::vector<guard_param> params;
    for (const guard_case &c : STRING_CASES)
        for (guarded where : {guarded::input, guarded::output})
            params.push_back({c, where});
    return params;
}

class GuardPageString : public ::testing::TestWithParam<guard_param> {};

// Every area size up to one byte more than the whole output: a prefix of what an ample area
// gets, failing with E2BIG or with the string's own error while the area is too small, and
// the whole result once it fits (a string that stops with an error needs a byte to spare,
// or the full area stops it first).
TEST_P(GuardPageString, EveryOutputSize) {
    const guard_param &p = GetParam();
    const string_outcome ref = iconvstr_with(p.c, ample_room(p.c.input.size()), guarded::output);
    ASSERT_NE(ref.error, E2BIG);
    for (size_t room = 0; room <= ref.out.size() + 1; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        const string_outcome s = iconvstr_with(p.c, room, p.where);
        if (room > ref.out.size() || (ref.error == 0 && room == ref.out.size())) {
            EXPECT_EQ(s, ref);
            continue;
        }
        EXPECT_TRUE(starts_with(ref.out, s.out));
        EXPECT_TRUE(s.error == E2BIG || s.error == ref.error) << s.error;
        if (s.error == ref.error) {
            EXPECT_EQ(s.in_left, ref.in_left);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, GuardPageString, ::testing::ValuesIn(string_params()), param_name);

} // namespace

// A NUL-terminated string given with a length larger than its array (SIZE_MAX, as callers
// that know no length pass it), its NUL the last byte before the guard page: the conversion
// reads nothing past the NUL and stops there as with the string's own length, whatever
// the output length says (its real size, or SIZE_MAX too).
TEST(GuardPageString, ReadsPastTheEndOfAOneShotString) {
    std::string ascii, hangul, words;
    for (int i = 0; i < 40; ++i) {
        ascii += "The quick brown fox. ";
        hangul += GA + "\xED\x95\x9C"; // U+D55C
        words += GA + "\xED\x95\x9C 12, ";
    }
    const guard_case cases[] = {
        {"forward_ascii", false, 0, ascii},
        {"forward_hangul", false, 0, hangul},
        {"forward_words", false, ILLEGAL_REPLACE_CHAR, words + "\xFF" + words},
        {"reverse_double_bytes", true, 0, "A" + DESIGNATOR + "\x0E\x30\x21\x30\x22\x0F" + ascii},
    };
    for (const guard_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string string = c.input + std::string(1, '\0');
        const size_t room = ample_room(string.size());
        std::unique_ptr<char[]> expected_out(new char[room]);
        size_t exact_in = string.size();
        size_t exact_out = room;
        const size_t expected =
            module_of(c).iconvstr(const_cast<char *>(string.data()), &exact_in, expected_out.get(),
                                  &exact_out, static_cast<int>(c.flags));
        ASSERT_EQ(exact_in, 1u);
        for (const size_t out_len : {room, SIZE_MAX}) {
            guarded_area in_area(string);
            std::unique_ptr<char[]> out(new char[room]);
            size_t il = SIZE_MAX;
            size_t ol = out_len;
            errno = 0;
            const size_t r = module_of(c).iconvstr(in_area.data(), &il, out.get(), &ol,
                                                   static_cast<int>(c.flags));
            EXPECT_EQ(r, expected);
            EXPECT_EQ(il, SIZE_MAX - (string.size() - 1));
            EXPECT_EQ(out_len - ol, room - exact_out);
            EXPECT_EQ(std::string(out.get(), out_len - ol),
                      std::string(expected_out.get(), room - exact_out));
        }
    }
}

// A one-shot string ends at its first NUL in every state of the reader, the NUL the last
// byte before the guard page and the length the string's own, 2^62 or SIZE_MAX: nothing
// behind the NUL is read, and a sequence that the NUL cuts off is input cut off at the end
// of the string (EINVAL, or the replacement character under ILLEGAL_REPLACE_CHAR). The
// reverse module takes a one-shot string in the engine alone, the forward one in its fast
// path. The fault: the reverse reader took the NUL into an escape or a pair and read on.
TEST(GuardPageString, EndsAtItsFirstNulInEveryReaderState) {
    struct row {
        const char *name;
        bool reverse;
        uint32_t flags;
        std::string input; // the string in front of its NUL
        std::string out;   // flushed
        int error;
        size_t consumed;
    };
    const std::string SO = "\x0E";
    const std::string HEAD = DESIGNATOR + SO;
    const std::string GA_KR = "\x30\x21";
    const std::string FFFD = "\xEF\xBF\xBD";
    const row rows[] = {
        {"shifted_in", true, 0, "AB", "AB", 0, 2},
        {"after_esc", true, 0, "A\x1B", "A", EINVAL, 1},
        {"after_esc_dollar", true, 0, "A\x1B$", "A", EINVAL, 1},
        {"inside_the_designator", true, 0, "A\x1B$)", "A", EINVAL, 1},
        {"after_the_designator", true, 0, "A" + DESIGNATOR, "A", 0, 5},
        {"shifted_out", true, 0, HEAD, "", 0, 5},
        {"after_a_pair", true, 0, HEAD + GA_KR, GA, 0, 7},
        {"after_a_first_byte", true, 0, HEAD + GA_KR + "\x30", GA, EINVAL, 7},
        {"after_esc_shifted_out", true, 0, HEAD + GA_KR + "\x1B", GA, EINVAL, 7},
        {"first_byte_replaced", true, ILLEGAL_REPLACE_CHAR, HEAD + "\x21", FFFD, 0, 6},
        {"esc_replaced", true, ILLEGAL_REPLACE_CHAR, "A\x1B$", "A" + FFFD, 0, 3},
        {"forward_cut_form", false, 0, "A\xE4\xB8", "A", EINVAL, 1},
        {"forward_cut_form_replaced", false, ILLEGAL_REPLACE_CHAR, "A\xE4\xB8", "A?", 0, 3},
        {"forward_cut_form_shifted_out", false, ILLEGAL_REPLACE_CHAR, GA + "\xE4",
         DESIGNATOR + SO + GA_KR + "\x0F?", 0, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const module_under_test &m = r.reverse ? reverse_module() : forward_module();
        const std::string string = r.input + std::string(1, '\0');
        for (const size_t length : {string.size(), size_t{1} << 62, SIZE_MAX}) {
            SCOPED_TRACE(length);
            guarded_area in_area(string);
            const size_t room = ample_room(string.size());
            std::unique_ptr<char[]> out(new char[room]);
            size_t il = length;
            size_t ol = room;
            errno = 0;
            const size_t result =
                m.iconvstr(in_area.data(), &il, out.get(), &ol, static_cast<int>(r.flags));
            EXPECT_EQ(std::string(out.get(), room - ol), r.out);
            EXPECT_EQ(result, r.error != 0 ? FAILED : 0u);
            EXPECT_EQ(r.error != 0 ? errno : 0, r.error);
            EXPECT_EQ(length - il, r.consumed);
        }
    }
}

// With SKIP_NUL a NUL is dropped in any state and the string goes on behind it, up to the
// length the caller gives.
TEST(GuardPageString, SkipNulDropsANulInEveryReaderState) {
    const std::string SO = "\x0E";
    const std::string string = "A" + std::string(1, '\0') + DESIGNATOR + SO + "\x30\x21" +
                               std::string(1, '\0') + "\x30\x22" + std::string(1, '\0');
    guarded_area in_area(string);
    char out[32];
    size_t il = string.size();
    size_t ol = sizeof out;
    EXPECT_EQ(reverse_module().iconvstr(in_area.data(), &il, out, &ol, SKIP_NUL), 0u);
    EXPECT_EQ(std::string(out, sizeof out - ol), "A" + GA + "\xEA\xB0\x81");
    EXPECT_EQ(il, 0u);
}
