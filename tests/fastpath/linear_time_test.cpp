// The fast paths' work on runs of bad input, counted in what they hand to the engine (calls
// and the bytes offered with them, which is what they scan to find each window): per byte
// of input it must stay the same whatever the run's length, as for a run of bytes that are
// each an error alone, under the usual callers' ways of going on after an error.
#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/iso2022kr_to_utf8_fast.h"
#include "modules/utf8_to_iso2022kr_fast.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct engine_work {
    size_t calls = 0;
    size_t bytes_offered = 0;
};

engine_work counted;

} // namespace

// The fast path's calls of the engine come here (the test links with --wrap).
extern "C" size_t __real_generic_iconv_hand_over(generic_iconv_state *, char **, size_t *, char **,
                                                 size_t *, bool);
extern "C" size_t __wrap_generic_iconv_hand_over(generic_iconv_state *st, char **inbuf,
                                                 size_t *inbytesleft, char **outbuf,
                                                 size_t *outbytesleft, bool window) {
    ++counted.calls;
    if (inbuf != nullptr && *inbuf != nullptr)
        counted.bytes_offered += *inbytesleft;
    return __real_generic_iconv_hand_over(st, inbuf, inbytesleft, outbuf, outbytesleft, window);
}

namespace {

// How a caller goes on: the flags it opens with, and the output room of each call. After
// EILSEQ it steps over one byte; after E2BIG it empties its output and calls again.
struct caller {
    const char *name;
    uint32_t flags;
    size_t room;
};

const caller CALLERS[] = {
    {"skips_a_byte_per_error", 0, 64},
    {"replaces_with_hex_and_drains", ILLEGAL_REPLACE_HEX, 4096},
    {"discards", ILLEGAL_DISCARD, 64},
};

using fast_path_fn = size_t (*)(generic_iconv_state *, char **, size_t *, char **, size_t *);

struct direction {
    const encoding_desc *from;
    const encoding_desc *to;
    fast_path_fn convert;
};

const direction FORWARD{&utf8_desc, &iso2022kr_desc, &utf8_to_iso2022kr_fast::convert};
const direction REVERSE{&iso2022kr_desc, &utf8_desc, &iso2022kr_to_utf8_fast::convert};

engine_work convert_all(const caller &how, const std::string &text, const direction &d = FORWARD) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    st->from_enc = d.from;
    st->to_enc = d.to;
    EXPECT_TRUE(_generic_iconv_open(st));
    st->flags = how.flags;
    std::vector<char> out(how.room);
    std::string in = text;
    char *ip = in.data();
    size_t il = in.size();
    counted = {};
    while (il != 0) {
        char *op = out.data();
        size_t ol = out.size();
        const size_t before = il;
        errno = 0;
        if (d.convert(st, &ip, &il, &op, &ol) != static_cast<size_t>(-1))
            continue;
        if (errno == EILSEQ) {
            ++ip;
            --il;
        } else if (errno != E2BIG || (il == before && op == out.data())) {
            ADD_FAILURE() << "the conversion stopped with errno " << errno;
            break;
        }
    }
    const engine_work work = counted;
    _generic_iconv_close(st);
    free(st);
    return work;
}

// A run of form, ended by an ASCII byte so that the input does not end inside a form.
std::string run_of(const std::string &form, size_t bytes) {
    std::string s;
    while (s.size() < bytes)
        s += form;
    return s + ".";
}

TEST(FastPath, QuadraticTimeOnBrokenLeadBytes) {
    const std::string broken_forms[] = {"\xC2", "\xE0\x80", "\xF0\x90\x80"};
    for (const caller &how : CALLERS) {
        SCOPED_TRACE(how.name);
        // The measure: bytes that cannot lead, each handed to the engine alone.
        const engine_work plain = convert_all(how, run_of("\x80", 64 * 1024));
        for (const std::string &form : broken_forms) {
            const engine_work small = convert_all(how, run_of(form, 16 * 1024));
            const engine_work large = convert_all(how, run_of(form, 64 * 1024));
            // Four times the input, four times the work (with slack for the runs' ends).
            EXPECT_LE(large.bytes_offered, 4 * small.bytes_offered + small.bytes_offered / 16)
                << form.size();
            EXPECT_LE(large.calls, 4 * small.calls + small.calls / 16) << form.size();
            // And per byte no more than a small multiple of the plain run's.
            EXPECT_LE(large.bytes_offered, 16 * plain.bytes_offered) << form.size();
            EXPECT_LE(large.calls, plain.calls + 4) << form.size();
        }
    }
}

// The fault: the reverse fast path's window for the engine grew by two bytes after every
// illegal read and by a hex escape's length after every I or N under the restore flags, so
// a run of them was scanned whole at every call (a caller skipping a byte per error took
// 25 s over 128 KiB of 0x80). Runs of each kind of bad input, and of characters that may
// start an escape, in front of a syllable so that the text does not end inside a sequence.
TEST(ReverseFastPath, QuadraticTimeOnRunsOfBadInput) {
    const std::string D = "\x1B$)C";
    const std::string SO = "\x0E";
    const std::string SI = "\x0F";
    const std::string end = D + SO + "\x30\x21" + SI;
    struct run {
        const char *name;
        std::string head; // in front of the run
        std::string unit;
        uint32_t flags;
    };
    constexpr uint32_t RESTORE = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;
    const run runs[] = {
        {"eight_bit_bytes", "", "\x80", 0},
        {"esc_and_a_byte", "", "\x1Bx", 0},
        {"esc_and_a_partial_designator", "", "\x1B$)", 0},
        {"spaces_while_shifted_out", D + SO, " ", 0},
        {"broken_pairs", D + SO, "0\n", 0},
        {"i_under_the_restore_flags", "", "I", RESTORE},
        {"n_under_the_restore_flags", "", "N", RESTORE},
        {"escape_starts_under_the_restore_flags", "", "IL--4", RESTORE},
    };
    const caller callers[] = {
        {"skips_a_byte_per_error", 0, 64},
        {"replaces_into_64_bytes", ILLEGAL_REPLACE_CHAR, 64},
        {"one_call", ILLEGAL_REPLACE_CHAR, 1 << 22},
    };
    const auto text = [&](const run &r, size_t bytes) {
        std::string s = r.head;
        while (s.size() < bytes)
            s += r.unit;
        return s + end;
    };
    for (const caller &c : callers) {
        SCOPED_TRACE(c.name);
        // The measure: a run of bytes that are each an error alone.
        const engine_work plain = convert_all(c, text(runs[0], 64 * 1024), REVERSE);
        for (const run &r : runs) {
            SCOPED_TRACE(r.name);
            const caller how{c.name, c.flags | r.flags, c.room};
            const engine_work small = convert_all(how, text(r, 16 * 1024), REVERSE);
            const engine_work large = convert_all(how, text(r, 64 * 1024), REVERSE);
            // Four times the input, four times the work (with slack for the runs' ends).
            EXPECT_LE(large.bytes_offered, 4 * small.bytes_offered + small.bytes_offered / 16);
            EXPECT_LE(large.calls, 4 * small.calls + small.calls / 16 + 4);
            // And per byte no more than a small multiple of the plain run's.
            EXPECT_LE(large.bytes_offered, 64 * plain.bytes_offered + 64 * 1024);
        }
    }
}

} // namespace
