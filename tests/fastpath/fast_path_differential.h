// Drives a module's conversion calls (_icv_iconv, its fast path) and the generic engine
// (_generic_iconv) on conversions of the same module in step, and requires each call of the
// two to give the same bytes, result, errno, position and state afterwards, both encodings'
// live state words included; the checked call holds both to writing nothing after their
// output. A saved copy of a state word is the engine's scratch within one call, which it
// takes afresh before it reads it: it is not compared, and run_in_step can fill it with
// garbage between calls to show that nothing reads it.
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "support/behaviour_flags.h"
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fast_path_differential {

using convert_fn = icv_iconv_fn;
// The start state of both encodings' blocks: fields as after open; the bits above the
// fields and the second word (which open leaves as the allocator gave them) set alike, so
// that the blocks can be compared and neither path may touch what it does not own.
constexpr uint32_t UNUSED_BITS_PATTERN = 0xA5A00000;
constexpr uint32_t SAVED_PATTERN = 0x5A5A5A5A;

// Whether run_in_step leaves the saved copies of the state words alone between calls, or
// fills them with garbage before each call of the conversions it checks.
enum class saved_copies { kept, scrambled };

// The two words of an encoding's block as a caller and the next call can see them: an
// encoding that keeps a saved copy in the second word has it left out (0).
// An encoding without state (no udata) shows none.
inline void visible_words(const encoding_desc *enc, const void *udata, uint32_t (&words)[2]) {
    words[0] = words[1] = 0;
    if (udata == nullptr)
        return;
    std::memcpy(words, udata, sizeof words);
    if (enc->save_udata != nullptr)
        words[1] = 0;
}

struct state_snapshot {
    int err;
    uint32_t flags;
    size_t non_id_count;
    int hex_restored;
    std::vector<uint32_t> restore_buf;
    std::vector<uint32_t> comp_buf;
    std::string raw_bytes;
    uint32_t source_words[2];
    uint32_t target_words[2];

    bool operator==(const state_snapshot &) const = default;
};

inline state_snapshot snapshot(const generic_iconv_state *st) {
    state_snapshot s{
        st->_errno,
        st->flags,
        st->non_id_count,
        st->hex_restored,
        {st->restore_buf, st->restore_buf + std::min<size_t>(st->restore_len, 6)},
        {st->comp_buf, st->comp_buf + std::min<size_t>(st->comp_buf_len, 4)},
        {reinterpret_cast<const char *>(st->raw_bytes), std::min<size_t>(st->raw_len, 24)},
        {},
        {}};
    visible_words(st->from_enc, st->from_enc_udata, s.source_words);
    visible_words(st->to_enc, st->to_enc_udata, s.target_words);
    return s;
}

inline std::string hex(const std::string &bytes) {
    std::ostringstream o;
    for (unsigned char b : bytes)
        o << (b < 0x10 ? "0" : "") << std::hex << static_cast<int>(b) << ' ';
    return o.str();
}

inline std::string describe(const state_snapshot &s) {
    std::ostringstream o;
    o << "_errno " << s.err << " flags 0x" << std::hex << s.flags << std::dec << " non_id_count "
      << s.non_id_count << " hex_restored " << s.hex_restored << " restore_len "
      << s.restore_buf.size() << " comp_buf_len " << s.comp_buf.size() << " raw_len "
      << s.raw_bytes.size() << std::hex << " source words 0x" << s.source_words[0] << " 0x"
      << s.source_words[1] << " target words 0x" << s.target_words[0] << " 0x" << s.target_words[1];
    return o.str();
}

// One open conversion, converted through one of the two calls.
class conversion {
    // The call that checked_call makes.
    auto entry(convert_fn fn) {
        return [this, fn](char **ip, size_t *il, char **op, size_t *ol) {
            return fn(cd_, ip, il, op, ol);
        };
    }

  public:
    conversion(const module_under_test &m, uint32_t flags, bool string_mode) : m_(m) {
        cd_ = m.open_attr(static_cast<int>(flags), nullptr);
        if (cd_ == reinterpret_cast<void *>(-1))
            throw std::runtime_error("open failed");
        st()->via_iconvstr = string_mode;
        for (void *udata : {st()->from_enc_udata, st()->to_enc_udata}) {
            if (udata == nullptr)
                continue;
            uint32_t words[2];
            std::memcpy(words, udata, sizeof words);
            // Bits 12-19 are the writer's designator flag, 0 after open, in ISO-2022-KR's
            // block, and as the allocator gave them in UTF-8's.
            words[0] = (words[0] & 0x00000FFF) | UNUSED_BITS_PATTERN;
            words[1] = SAVED_PATTERN;
            std::memcpy(udata, words, sizeof words);
        }
    }
    ~conversion() { m_.close(cd_); }
    conversion(const conversion &) = delete;
    conversion &operator=(const conversion &) = delete;

    generic_iconv_state *st() const { return static_cast<generic_iconv_state *>(cd_); }

    // Fills the saved copy of each encoding that keeps one with garbage: the live word's
    // complement (every field differs) or a random word, by turns.
    void scramble_saved_copies(std::mt19937 &garbage) {
        const std::pair<const encoding_desc *, void *> sides[] = {
            {st()->from_enc, st()->from_enc_udata}, {st()->to_enc, st()->to_enc_udata}};
        for (const auto &[enc, udata] : sides) {
            if (enc->save_udata == nullptr)
                continue;
            uint32_t words[2];
            std::memcpy(words, udata, sizeof words);
            words[1] = garbage() % 2 ? ~words[0] : static_cast<uint32_t>(garbage());
            std::memcpy(udata, words, sizeof words);
        }
    }

    // input: the bytes offered (copied into an exact block); room: the output size. The
    // checked call also holds either call to writing nothing after its output.
    call_outcome convert(convert_fn fn, const std::string &input, size_t room) {
        return checked_call(entry(fn), &input, room, "fast path input " + hex(input), rules(fn));
    }

    call_outcome flush(convert_fn fn, size_t room) {
        return checked_call(entry(fn), nullptr, room, "fast path flush", rules(fn));
    }

  private:
    // The engine leaves errno alone on success; in string mode a NUL ends the conversion.
    call_rules rules(convert_fn fn) const { return {fn == m_.iconv, st()->via_iconvstr != 0}; }

    const module_under_test &m_;
    void *cd_;
};

// Drives a conversion through `fast` and `generic` in step, one call each with the same
// input and room; every call must come out the same. Calls of `mixed` pick the module's
// call or the engine's at random and must come out as those of `generic` too. With the saved
// copies scrambled, those of `fast` and `mixed` are garbage before each of their calls
// (the flush included) while those of `generic` are kept. Returns the number of calls that
// differed (reporting the first).
inline int run_in_step(const module_under_test &m, uint32_t flags, bool string_mode,
                       const std::string &text, std::mt19937 &rng,
                       saved_copies saved = saved_copies::kept) {
    conversion fast(m, flags, string_mode), generic(m, flags, string_mode),
        mixed(m, flags, string_mode);
    // Its own generator, so that the texts and cuts are those of a run that keeps them.
    std::mt19937 garbage(static_cast<std::mt19937::result_type>(text.size()));
    const auto scramble = [&] {
        if (saved == saved_copies::scrambled) {
            fast.scramble_saved_copies(garbage);
            mixed.scramble_saved_copies(garbage);
        }
    };
    size_t pos = 0;
    // Mostly small pieces of input and output, so that calls end anywhere; now and then
    // large ones, which the fast path takes in blocks.
    const bool large = rng() % 3 == 0;
    const size_t max_piece = large ? 400 : 12;
    size_t avail = std::min(text.size(), static_cast<size_t>(rng() % (large ? 400 : 40)));
    const size_t max_room = 1 + rng() % (large ? 600 : 48);
    int differences = 0;
    auto compare = [&](const char *what, const call_outcome &f, const call_outcome &g,
                       const conversion &cf) {
        const bool same = f == g && snapshot(cf.st()) == snapshot(generic.st());
        if (!same && differences++ == 0)
            ADD_FAILURE() << what << ": flags 0x" << std::hex << flags << std::dec
                          << (string_mode ? " string mode" : "") << "\n  text " << hex(text)
                          << "\n  at " << pos << " offering " << avail - pos << "\n  fast:    out "
                          << hex(f.out) << "result " << f.result << " errno " << f.error
                          << " consumed " << f.consumed << "\n  generic: out " << hex(g.out)
                          << "result " << g.result << " errno " << g.error << " consumed "
                          << g.consumed << "\n  state:  " << describe(snapshot(cf.st()))
                          << "\n  engine: " << describe(snapshot(generic.st()));
    };
    for (int calls = 0; calls < 400; ++calls) {
        const std::string input = text.substr(pos, avail - pos);
        const size_t room = rng() % 8 == 0 ? 0 : 1 + rng() % max_room;
        const call_outcome g = generic.convert(m.generic_iconv, input, room);
        scramble();
        compare("module call", fast.convert(m.iconv, input, room), g, fast);
        compare("mixed call", mixed.convert(rng() % 2 ? m.iconv : m.generic_iconv, input, room), g,
                mixed);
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
    scramble();
    const call_outcome g = generic.flush(m.generic_iconv, room);
    compare("flush", fast.flush(m.iconv, room), g, fast);
    compare("mixed flush", mixed.flush(m.iconv, room), g, mixed);
    return differences;
}

// Runs of pieces, one piece each and now and then up to 20 of it, so that a fast path meets
// long runs of each kind; now and then ending in one of the tails, input cut off inside a
// character or sequence.
inline std::string random_text(const std::vector<std::string> &pieces,
                               const std::vector<std::string> &tails, std::mt19937 &rng) {
    std::string text;
    const size_t runs = rng() % 24;
    for (size_t i = 0; i < runs; ++i) {
        const std::string &p = pieces[rng() % pieces.size()];
        for (size_t n = 1 + (rng() % 4 == 0 ? rng() % 20 : 0); n > 0; --n)
            text += p;
    }
    if (rng() % 5 == 0)
        text += tails[rng() % tails.size()];
    return text;
}

// Every behaviour flag combination over twelve random texts (every third in string mode,
// every fourth with a bit that names no behaviour as well), each at random cuts through
// run_in_step with the saved copies as saved says, until five runs have differed.
inline void every_flag_combination(const module_under_test &m,
                                   const std::vector<std::string> &pieces,
                                   const std::vector<std::string> &tails, std::mt19937 &rng,
                                   saved_copies saved = saved_copies::kept) {
    int failing_runs = 0;
    for (uint32_t combination = 0; combination < BEHAVIOUR_FLAG_COMBINATIONS && failing_runs < 5;
         ++combination) {
        for (int i = 0; i < 12 && failing_runs < 5; ++i) {
            uint32_t flags = behaviour_flags_of(combination);
            if (i % 4 == 3)
                flags |= 0x00800000;
            const std::string text = random_text(pieces, tails, rng);
            failing_runs += run_in_step(m, flags, i % 3 == 2, text, rng, saved) != 0;
        }
    }
}

// One call over text with room bytes of output by the module and by the engine: whether
// they differ (reporting it).
inline bool one_call_differs(const module_under_test &m, uint32_t flags, const std::string &text,
                             size_t room) {
    conversion fast(m, flags, false), generic(m, flags, false);
    const call_outcome g = generic.convert(m.generic_iconv, text, room);
    const call_outcome f = fast.convert(m.iconv, text, room);
    if (f == g && snapshot(fast.st()) == snapshot(generic.st()))
        return false;
    ADD_FAILURE() << "room " << room << "\n  text " << hex(text) << "\n  fast:    out "
                  << hex(f.out) << "consumed " << f.consumed << "\n  generic: out " << hex(g.out)
                  << "consumed " << g.consumed << "\n  state:  " << describe(snapshot(fast.st()))
                  << "\n  engine: " << describe(snapshot(generic.st()));
    return true;
}

// One call over text with every output size up to twice its length: the fast path's loops
// must stop short of every end of the output area. Returns the sizes that differed
// (reporting the first).
inline int every_output_size(const module_under_test &m, uint32_t flags, const std::string &text) {
    int differences = 0;
    for (size_t room = 0; room <= 2 * text.size() && differences < 3; ++room)
        differences += one_call_differs(m, flags, text, room);
    return differences;
}

} // namespace fast_path_differential
