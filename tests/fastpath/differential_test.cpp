// The module's conversion calls (_icv_iconv, the fast road for its pair) against the
// generic engine (_generic_iconv) on a second conversion of the same module: over random
// texts, every flag combination, string mode and random cuts of the input and the output,
// each call of the two gives the same bytes, result, errno, position and state afterwards.
#include "generic_iconv/generic_iconv.h"
#include "support/behaviour_flags.h"
#include "support/test_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using convert_fn = size_t (*)(void *, char **, size_t *, char **, size_t *);

struct module_entry_points {
    void *handle;
    void *(*open_attr)(int, void *);
    convert_fn icv_iconv;
    convert_fn generic_iconv;
    void (*close)(void *);

    module_entry_points() {
        handle = dlopen(ICV_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error(dlerror());
        open_attr = reinterpret_cast<void *(*)(int, void *)>(sym("_icv_open_attr"));
        icv_iconv = reinterpret_cast<convert_fn>(sym("_icv_iconv"));
        generic_iconv = reinterpret_cast<convert_fn>(sym("_generic_iconv"));
        close = reinterpret_cast<void (*)(void *)>(sym("_icv_close"));
    }

    void *sym(const char *name) {
        void *p = dlsym(handle, name);
        if (p == nullptr)
            throw std::runtime_error(name);
        return p;
    }
};

const module_entry_points &module() {
    static const module_entry_points m;
    return m;
}

// The start state of both writers: fields as after open; unused bits and the saved copy
// (which open leaves as the allocator gave them) set alike, so that the whole block can be
// compared and neither road may touch what it does not own.
constexpr uint32_t UNUSED_BITS_PATTERN = 0xA5A00000;
constexpr uint32_t SAVED_PATTERN = 0x5A5A5A5A;

struct state_snapshot {
    int err;
    uint32_t flags;
    size_t non_id_count;
    int hex_restored;
    std::vector<uint32_t> restore_buf;
    std::vector<uint32_t> comp_buf;
    std::string raw_bytes;
    uint32_t target_words[2];

    bool operator==(const state_snapshot &) const = default;
};

state_snapshot snapshot(const generic_iconv_state *st) {
    state_snapshot s{
        st->_errno,
        st->flags,
        st->non_id_count,
        st->hex_restored,
        {st->restore_buf, st->restore_buf + std::min<size_t>(st->restore_len, 6)},
        {st->comp_buf, st->comp_buf + std::min<size_t>(st->comp_buf_len, 4)},
        {reinterpret_cast<const char *>(st->raw_bytes), std::min<size_t>(st->raw_len, 24)},
        {}};
    std::memcpy(s.target_words, st->to_enc_udata, sizeof s.target_words);
    return s;
}

std::string hex(const std::string &bytes) {
    std::ostringstream o;
    for (unsigned char b : bytes)
        o << (b < 0x10 ? "0" : "") << std::hex << static_cast<int>(b) << ' ';
    return o.str();
}

std::string describe(const state_snapshot &s) {
    std::ostringstream o;
    o << "_errno " << s.err << " flags 0x" << std::hex << s.flags << std::dec << " non_id_count "
      << s.non_id_count << " hex_restored " << s.hex_restored << " restore_len "
      << s.restore_buf.size() << " comp_buf_len " << s.comp_buf.size() << " raw_len "
      << s.raw_bytes.size() << std::hex << " target words 0x" << s.target_words[0] << " 0x"
      << s.target_words[1];
    return o.str();
}

// A byte that no conversion writes, in the output area before each call: what a call leaves
// after its output (callers may have put a terminating NUL there) must be the same too.
constexpr char UNWRITTEN = static_cast<char>(0xA5);

// One open conversion, converted through one of the two calls.
class conversion {
  public:
    conversion(uint32_t flags, bool string_mode) {
        cd_ = module().open_attr(static_cast<int>(flags), nullptr);
        if (cd_ == reinterpret_cast<void *>(-1))
            throw std::runtime_error("open failed");
        st()->via_iconvstr = string_mode;
        uint32_t words[2];
        std::memcpy(words, st()->to_enc_udata, sizeof words);
        words[0] = (words[0] & 0x000FFFFF) | UNUSED_BITS_PATTERN;
        words[1] = SAVED_PATTERN;
        std::memcpy(st()->to_enc_udata, words, sizeof words);
    }
    ~conversion() { module().close(cd_); }
    conversion(const conversion &) = delete;
    conversion &operator=(const conversion &) = delete;

    generic_iconv_state *st() const { return static_cast<generic_iconv_state *>(cd_); }
    // The output area after the bytes the last call reported, which held UNWRITTEN before.
    const std::string &after() const { return after_; }

    // input: the bytes offered (copied into an exact block); room: the output size.
    call_outcome convert(convert_fn fn, const std::string &input, size_t room) {
        auto in = exact_block(input.size());
        std::memcpy(in.get(), input.data(), input.size());
        auto out = exact_block(room);
        std::memset(out.get(), UNWRITTEN, room);
        char *ip = in.get();
        size_t il = input.size();
        char *op = out.get();
        size_t ol = room;
        errno = 0;
        const size_t r = fn(cd_, &ip, &il, &op, &ol);
        const int err = errno;
        EXPECT_EQ(il, input.size() - static_cast<size_t>(ip - in.get()));
        EXPECT_EQ(ol, room - static_cast<size_t>(op - out.get()));
        after_ = std::string(op, out.get() + room);
        return {std::string(out.get(), op), r, err, static_cast<size_t>(ip - in.get())};
    }

    call_outcome flush(convert_fn fn, size_t room) {
        auto out = exact_block(room);
        std::memset(out.get(), UNWRITTEN, room);
        char *op = out.get();
        size_t ol = room;
        errno = 0;
        const size_t r = fn(cd_, nullptr, nullptr, &op, &ol);
        after_ = std::string(op, out.get() + room);
        return {std::string(out.get(), op), r, errno, 0};
    }

  private:
    void *cd_;
    std::string after_;
};

std::string utf8(uint32_t v) {
    std::string s;
    if (v < 0x80) {
        s += static_cast<char>(v);
    } else if (v < 0x800) {
        s += static_cast<char>(0xC0 | (v >> 6));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        s += static_cast<char>(0xE0 | (v >> 12));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (v >> 18));
        s += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    }
    return s;
}

// Pieces of the random texts: what the fast road takes (ASCII runs long and short,
// Hangul, Hanja, symbols of two and three bytes), and everything it hands to the engine.
const std::vector<std::string> PIECES = {
    "A",
    " ",
    "\r\n",
    "The quick brown fox jumps over", // longer than one 16-byte block
    "0123456789ABCDEF",
    "IL--41",
    "NI--C3",
    "IL--4",
    "N",
    "NIL--4F", // escapes that begin inside letters that may begin one
    "NI-NI--7E",
    "I",
    std::string("\0", 1),
    std::string("ab\0cd", 5),
    "\x0E",
    "\x0F",
    "\x1B$)C",
    "\x7F",
    utf8(0xAC00),
    utf8(0xD79D),
    utf8(0xB894), // in row 0xC9
    utf8(0x3400), // Unicode 1.1 position of U+AC00
    utf8(0x4E00),
    utf8(0xF900),
    utf8(0x3000),
    utf8(0xFFE6),
    utf8(0x00A1), // two-byte form with a code
    utf8(0x0391), // Greek capital alpha
    utf8(0x0410), // Cyrillic capital A
    utf8(0xF700), // user-defined area: computed by the engine
    utf8(0xF7BB),
    utf8(0x00E9), // no code
    utf8(0xD7A3),
    utf8(0xD800), // a surrogate reads as a character without a code
    utf8(0xFFFD),
    utf8(0x1F600),
    "\xF8\x88\x80\x80\x80", // five-byte form
    "\x80",
    "\xFF",
    "\xC0\xAF",
    "\xC1\xBF",
    "\xE0\x80\xAF", // overlong three-byte form
    "\xE0\x82\xA1", // overlong form of U+00A1, which has a code
    "\xC3"
    "A", // lead byte without its continuation
    "\xEA\xB0"
    "A",
    "\xEA\xB0\xEA\xB0\x80",
    "\xC2", // in runs: each broken by the next
    "\xE0\x80",
    "\xF0\x90\x80",
};
const std::vector<std::string> TAILS = {"\xEA", "\xEA\xB0", "\xF0\x9F\x98", "\xC3", "\xE2\x82"};

std::string random_text(std::mt19937 &rng) {
    std::string text;
    const size_t pieces = rng() % 24;
    for (size_t i = 0; i < pieces; ++i) {
        // Runs of one piece, so that the fast road meets long runs of each kind.
        const std::string &p = PIECES[rng() % PIECES.size()];
        for (size_t n = 1 + (rng() % 4 == 0 ? rng() % 20 : 0); n > 0; --n)
            text += p;
    }
    if (rng() % 5 == 0)
        text += TAILS[rng() % TAILS.size()];
    return text;
}

// Drives a conversion through `fast` and `generic` in step, one call each with the same
// input and room; every call must come out the same. Calls of `mixed` pick the module's
// call or the engine's at random and must come out as those of `generic` too. Returns the
// number of calls that differed (reporting the first).
int run_in_step(uint32_t flags, bool string_mode, const std::string &text, std::mt19937 &rng) {
    conversion fast(flags, string_mode), generic(flags, string_mode), mixed(flags, string_mode);
    const module_entry_points &m = module();
    size_t pos = 0;
    // Mostly small pieces of input and output, so that calls end anywhere; now and then
    // large ones, which the fast road takes in blocks.
    const bool large = rng() % 3 == 0;
    const size_t max_piece = large ? 400 : 12;
    size_t avail = std::min(text.size(), static_cast<size_t>(rng() % (large ? 400 : 40)));
    const size_t max_room = 1 + rng() % (large ? 600 : 48);
    int differences = 0;
    auto compare = [&](const char *what, const call_outcome &f, const call_outcome &g,
                       const conversion &cf) {
        const bool same =
            f == g && snapshot(cf.st()) == snapshot(generic.st()) && cf.after() == generic.after();
        if (!same && differences++ == 0)
            ADD_FAILURE() << what << ": flags 0x" << std::hex << flags << std::dec
                          << (string_mode ? " string mode" : "") << "\n  text " << hex(text)
                          << "\n  at " << pos << " offering " << avail - pos << "\n  fast:    out "
                          << hex(f.out) << "result " << f.result << " errno " << f.error
                          << " consumed " << f.consumed << " then " << hex(cf.after())
                          << "\n  generic: out " << hex(g.out) << "result " << g.result << " errno "
                          << g.error << " consumed " << g.consumed << " then "
                          << hex(generic.after()) << "\n  state:  " << describe(snapshot(cf.st()))
                          << "\n  engine: " << describe(snapshot(generic.st()));
    };
    for (int calls = 0; calls < 400; ++calls) {
        const std::string input = text.substr(pos, avail - pos);
        const size_t room = rng() % 8 == 0 ? 0 : 1 + rng() % max_room;
        const call_outcome g = generic.convert(m.generic_iconv, input, room);
        compare("module call", fast.convert(m.icv_iconv, input, room), g, fast);
        compare("mixed call", mixed.convert(rng() % 2 ? m.icv_iconv : m.generic_iconv, input, room),
                g, mixed);
        pos += g.consumed;
        if (pos == text.size() || (g.error == EINVAL && avail == text.size()))
            break;
        if (g.error == EILSEQ || (g.error == 0 && g.consumed < input.size())) {
            // An illegal sequence, or a NUL that ends a string: step over one byte and go
            // on, so that the conversions continue past it.
            ++pos;
            avail = std::max(avail, pos);
        } else if (g.error != E2BIG || g.consumed == 0) {
            avail = std::min(text.size(), avail + 1 + rng() % max_piece);
        }
    }
    const size_t room = 1 + rng() % 4;
    compare("flush", fast.flush(m.icv_iconv, room), generic.flush(m.generic_iconv, room), fast);
    return differences;
}

TEST(FastRoad, EveryFlagCombinationAndCutGivesWhatTheEngineGives) {
    std::mt19937 rng(20261221);
    int failing_runs = 0;
    for (uint32_t combination = 0; combination < BEHAVIOUR_FLAG_COMBINATIONS && failing_runs < 5;
         ++combination) {
        for (int i = 0; i < 12 && failing_runs < 5; ++i) {
            uint32_t flags = behaviour_flags_of(combination);
            // Now and then with a bit that means nothing.
            if (i % 4 == 3)
                flags |= 0x00800000;
            const std::string text = random_text(rng);
            failing_runs += run_in_step(flags, i % 3 == 2, text, rng) != 0;
        }
    }
}

// Long texts of what the fast road takes, with rare characters it hands to the engine, so
// that its runs cross 16-byte blocks and buffer ends in every way.
TEST(FastRoad, LongRunsGiveWhatTheEngineGives) {
    std::mt19937 rng(7);
    const std::vector<std::string> common = {
        "a", "Hello, world. ", " ", utf8(0xAC00), utf8(0xD55C), utf8(0x4E2D), utf8(0x00B7), "\n"};
    const std::vector<std::string> rare = {utf8(0x00E9), "\xFF", std::string("\0", 1),
                                           utf8(0xF701)};
    int failing_runs = 0;
    for (int i = 0; i < 400 && failing_runs < 5; ++i) {
        std::string text;
        for (size_t n = rng() % 400; n > 0; --n)
            text += rng() % 50 == 0 ? rare[rng() % rare.size()] : common[rng() % common.size()];
        const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
        failing_runs += run_in_step(flags, i % 5 == 4, text, rng) != 0;
    }
}

// Long runs of Hangul behind 0 to 15 bytes of ASCII, so that groups of four syllables meet
// every alignment against the 16-byte loads and the cuts: mostly syllables with a code, now
// and then one without, a Hanja (four in a row that the Hangul lookup does not hold all of),
// values at the ends of the Hangul lookup and forms it must not take.
TEST(FastRoad, LongHangulRunsAtEveryAlignmentGiveWhatTheEngineGives) {
    std::mt19937 rng(1221);
    const std::vector<std::string> coded = {utf8(0xAC00), utf8(0xAC01), utf8(0xAC04), utf8(0xB098),
                                            utf8(0xB894), utf8(0xC548), utf8(0xD55C), utf8(0xD79D)};
    const std::vector<std::string> other = {utf8(0xAC02),   utf8(0xD7A3),
                                            utf8(0xD7A4),   utf8(0xABFF),
                                            utf8(0xE000),   utf8(0xEBFF),
                                            utf8(0xEC00),   utf8(0x4E00),
                                            utf8(0xF900),   utf8(0x3000),
                                            utf8(0x3400),   " ",
                                            "\xE0\x82\xA1", std::string("\xEA\xB0") + "A",
                                            "\xED\x9E"};
    int failing_runs = 0;
    for (size_t offset = 0; offset < 16 && failing_runs < 5; ++offset)
        for (int i = 0; i < 24 && failing_runs < 5; ++i) {
            std::string text(offset, 'a');
            for (size_t n = 8 + rng() % 200; n > 0; --n)
                text += rng() % 24 == 0 ? other[rng() % other.size()] : coded[rng() % coded.size()];
            const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
            failing_runs += run_in_step(flags, i % 5 == 4, text, rng) != 0;
        }
}

// Long runs of every kind of character with a code besides Hangul (Hanja, symbols, jamo,
// Greek, Cyrillic, box drawing, two- and three-byte forms), with spaces and Hangul between
// them and now and then a character that goes to the engine.
TEST(FastRoad, LongRunsOfHanjaAndSymbolsGiveWhatTheEngineGives) {
    std::mt19937 rng(1001);
    const std::vector<std::string> coded = {
        utf8(0x4E00), utf8(0x6F22), utf8(0x5B57), utf8(0xF900), utf8(0x2500), utf8(0x254B),
        utf8(0x3131), utf8(0x314E), utf8(0x03B1), utf8(0x0430), utf8(0x00B7), utf8(0x00A1),
        utf8(0x3000), utf8(0xFF01), utf8(0x2460), " ",          utf8(0xAC00), utf8(0xD55C)};
    const std::vector<std::string> other = {
        utf8(0x00E9), utf8(0x4E02), "\xFF",   std::string("\0", 1),
        "\xE4\xB8",   "IL--41",     "NI--4E", "\xE0\x82\xA1"};
    int failing_runs = 0;
    for (size_t offset = 0; offset < 4 && failing_runs < 5; ++offset)
        for (int i = 0; i < 60 && failing_runs < 5; ++i) {
            std::string text(offset, 'a');
            for (size_t n = 8 + rng() % 300; n > 0; --n)
                text += rng() % 40 == 0 ? other[rng() % other.size()] : coded[rng() % coded.size()];
            const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
            failing_runs += run_in_step(flags, i % 5 == 4, text, rng) != 0;
        }
}

// One call over texts the fast road takes whole, with every output size up to what the
// whole text needs: the fast road's loops must stop short of every end of the output area.
TEST(FastRoad, EveryOutputSizeGivesWhatTheEngineGives) {
    std::string hangul_run, words, alternating, hanja_words;
    for (int i = 0; i < 120; ++i) {
        hangul_run += utf8(0xAC00 + 28 * (i % 40));
        words += utf8(0xD55C) + utf8(0xAE00) + (i % 5 == 4 ? ".\n" : " ");
        alternating += utf8(0xB098) + (i % 2 ? "x" : "1");
        hanja_words += utf8(0x6F22) + utf8(0x5B57) + utf8(i % 3 ? 0x2500 : 0x03B1) +
                       (i % 4 == 3 ? utf8(0xAC00) : " ");
    }
    const module_entry_points &m = module();
    for (const std::string &text : {hangul_run, words, alternating, hanja_words}) {
        int differences = 0;
        for (size_t room = 0; room <= 2 * text.size() && differences < 3; ++room) {
            conversion fast(0, false), generic(0, false);
            const call_outcome g = generic.convert(m.generic_iconv, text, room);
            const call_outcome f = fast.convert(m.icv_iconv, text, room);
            const bool same = f == g && fast.after() == generic.after() &&
                              snapshot(fast.st()) == snapshot(generic.st());
            if (!same && differences++ == 0)
                ADD_FAILURE() << "room " << room << "\n  text " << hex(text) << "\n  fast:    out "
                              << hex(f.out) << "consumed " << f.consumed << "\n  generic: out "
                              << hex(g.out) << "consumed " << g.consumed;
        }
    }
}

} // namespace
