// What the fuzz targets share: the modules they load, a reader that turns the fuzzer's bytes
// into choices, conversion calls with exactly sized buffers whose every result is checked
// against the interface's rules, whole conversions at once and in pieces, and a checker of
// ISO-2022-KR byte streams. A broken rule prints what happened and aborts, which libFuzzer
// reports as a crash and the replay driver as a failed test.
#pragma once

#include "support/module_under_test.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

inline const module_under_test &forward_module() {
    static const module_under_test m(ICV_FORWARD_MODULE);
    return m;
}

inline const module_under_test &reverse_module() {
    static const module_under_test m(ICV_REVERSE_MODULE);
    return m;
}

// Bytes outside printable ASCII as \xHH.
inline std::string shown(const std::string &s) {
    return printable(s);
}

[[noreturn]] inline void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "FUZZ FINDING: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The fuzzer's bytes as a sequence of choices; once they run out every choice is 0.
class choices {
  public:
    choices(const uint8_t *data, size_t size) : p_(data), left_(size) {}

    uint8_t byte() {
        if (left_ == 0)
            return 0;
        --left_;
        return *p_++;
    }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    std::string take(size_t n) {
        n = n < left_ ? n : left_;
        std::string s(reinterpret_cast<const char *>(p_), n);
        p_ += n;
        left_ -= n;
        return s;
    }
    std::string rest() { return take(left_); }

  private:
    const uint8_t *p_;
    size_t left_;
};

// A heap block of exactly n bytes, also for n = 0, so that AddressSanitizer reports any
// access past it.
inline std::unique_ptr<char[]> exact(size_t n) {
    return std::unique_ptr<char[]>(new char[n]);
}

// What one conversion call did, with the counts it left.
struct call {
    std::string out;
    size_t result = 0;
    int error = 0;
    size_t consumed = 0;
};

inline std::string describe(uint32_t flags, const std::string &input) {
    char head[32];
    std::snprintf(head, sizeof head, "flags 0x%08X input \"", static_cast<unsigned>(flags));
    return head + shown(input) + "\"";
}

// One conversion call over exactly sized copies of the input and the output area. Checks
// what the interface promises for every call: pointers and counts move together and stay
// inside the areas, a failure is one of the three conversion errors, a success consumed
// all the input and sets errno to 0, and the result counts no more bytes than were read.
inline call convert_call(const module_under_test &m, void *cd, const std::string &input,
                         size_t room, const std::string &context) {
    auto in = exact(input.size());
    std::memcpy(in.get(), input.data(), input.size());
    auto out = exact(room);
    char *ip = in.get();
    size_t il = input.size();
    char *op = out.get();
    size_t ol = room;
    errno = EBADMSG;
    const size_t r = m.iconv(cd, &ip, &il, &op, &ol);
    const int err = errno;
    const size_t consumed = static_cast<size_t>(ip - in.get());
    const size_t written = static_cast<size_t>(op - out.get());
    if (ip < in.get() || consumed > input.size() || consumed + il != input.size())
        fail("input pointer and count disagree", context);
    if (op < out.get() || written > room || written + ol != room)
        fail("output pointer and count disagree", context);
    if (std::memcmp(in.get(), input.data(), input.size()) != 0)
        fail("the conversion wrote into its input", context);
    call c{std::string(out.get(), written), r, 0, consumed};
    if (r == FAILED) {
        if (err != E2BIG && err != EILSEQ && err != EINVAL)
            fail("a failed call set an errno that is no conversion error", context);
        c.error = err;
    } else {
        if (err != 0)
            fail("a successful call left errno set", context);
        if (il != 0)
            fail("a successful call left input unconverted", context);
        if (r > consumed)
            fail("the result counts more bytes than the call read", context);
    }
    return c;
}

// A call without input and with room bytes of output area.
inline call flush_call(const module_under_test &m, void *cd, size_t room,
                       const std::string &context) {
    auto out = exact(room);
    char *op = out.get();
    size_t ol = room;
    errno = 0;
    const size_t r = m.iconv(cd, nullptr, nullptr, &op, &ol);
    const size_t written = static_cast<size_t>(op - out.get());
    if (op < out.get() || written > room || written + ol != room)
        fail("flush: output pointer and count disagree", context);
    if (r != 0 && !(r == FAILED && errno == E2BIG))
        fail("flush: a result other than 0 or E2BIG", context);
    return {std::string(out.get(), written), r, r == FAILED ? E2BIG : 0, 0};
}

// An open conversion descriptor, closed when it goes.
class descriptor {
  public:
    descriptor(const module_under_test &m, uint32_t flags) : m_(m) {
        cd_ = m.open_attr(static_cast<int>(flags), nullptr);
        if (cd_ == reinterpret_cast<void *>(-1))
            fail("open failed", "");
    }
    ~descriptor() { m_.close(cd_); }
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    void *cd() const { return cd_; }

  private:
    const module_under_test &m_;
    void *cd_;
};

// The outcome of a whole conversion: everything written, flush included, and the error that
// ended it early with the input position where it stopped.
struct outcome {
    std::string out;
    int error = 0;
    size_t error_pos = 0;

    bool operator==(const outcome &) const = default;
};

inline std::string describe(const outcome &o) {
    return "\"" + shown(o.out) + "\" error " + std::to_string(o.error) + " at " +
           std::to_string(o.error_pos);
}

// More room than any conversion of n input bytes needs: a hex escape writes six bytes per
// input byte, shift functions add at most one byte per character, and the designator four.
inline size_t room_for(size_t n) {
    return 8 * n + 16;
}

// The whole input in one call with ample room, then the flush.
inline outcome at_once(const module_under_test &m, uint32_t flags, const std::string &input) {
    const std::string context = describe(flags, input) + " (at once)";
    descriptor d(m, flags);
    outcome o;
    if (!input.empty()) {
        const call c = convert_call(m, d.cd(), input, room_for(input.size()), context);
        if (c.error == E2BIG)
            fail("E2BIG with ample room", context);
        o.out = c.out;
        o.error = c.error;
        o.error_pos = c.error ? c.consumed : 0;
    }
    const call f = flush_call(m, d.cd(), 16, context);
    if (f.error)
        fail("flush failed with ample room", context);
    o.out += f.out;
    return o;
}

// How a caller cuts its buffers: the next input piece (at least 1 byte) and the next
// output area (possibly empty), taken from a list of cut bytes in turn.
class cuts {
  public:
    explicit cuts(std::string bytes) : bytes_(bytes.empty() ? std::string(1, '\x11') : bytes) {}
    size_t next_in() { return 1 + (next(in_) & 0x0F); }
    size_t next_out() { return next(out_) >> 4; }

  private:
    unsigned char next(size_t &i) {
        return static_cast<unsigned char>(bytes_[i++ % bytes_.size()]);
    }
    std::string bytes_;
    size_t in_ = 0;
    size_t out_ = 0;
};

// The input converted as a caller cutting input and output anywhere would convert it. E2BIG
// drains and goes on, with a larger area when a character did not fit at all; EINVAL offers
// more input; at the end of the input EINVAL and EILSEQ stop the conversion. The flush is
// retried until it has room. A conversion that stops moving forward is a finding.
inline outcome in_pieces(const module_under_test &m, uint32_t flags, const std::string &input,
                         cuts &cut) {
    const std::string context = describe(flags, input) + " (in pieces)";
    descriptor d(m, flags);
    outcome o;
    size_t pos = 0;
    size_t avail = std::min(input.size(), cut.next_in());
    size_t min_room = 0;
    // Each call consumes input, writes output, offers more input or grows the area, and
    // no character needs more than 64 bytes, so this bounds a conversion that moves.
    size_t budget = 32 * (input.size() + 4);
    auto room = [&] { return std::max(cut.next_out(), min_room); };
    auto stuck = [&](const call &c, size_t given) {
        const bool nothing_moved = c.out.empty() && c.consumed == 0;
        if (nothing_moved && given >= 64)
            fail("E2BIG with no progress in an area of 64 bytes", context);
        min_room = nothing_moved ? std::max<size_t>(2 * given, 8) : 0;
    };
    while (pos < input.size()) {
        if (budget-- == 0)
            fail("the conversion stopped moving forward", context);
        const size_t given = room();
        const call c = convert_call(m, d.cd(), input.substr(pos, avail - pos), given, context);
        o.out += c.out;
        pos += c.consumed;
        const bool more_input = avail < input.size();
        if (c.error == 0 || c.error == E2BIG) {
            if (c.error == E2BIG)
                stuck(c, given);
            else if (pos == avail && more_input)
                avail = std::min(input.size(), avail + cut.next_in());
            continue;
        }
        if (c.error == EINVAL && more_input) {
            avail = std::min(input.size(), avail + cut.next_in());
            continue;
        }
        o.error = c.error;
        o.error_pos = pos;
        break;
    }
    min_room = 0;
    for (;;) {
        if (budget-- == 0)
            fail("the flush stopped moving forward", context);
        const size_t given = room();
        const call f = flush_call(m, d.cd(), given, context);
        o.out += f.out;
        if (f.error == 0)
            break;
        stuck(f, given);
    }
    return o;
}

// Checks that bytes are ISO-2022-KR as this module writes it, and returns the reason when
// they are not: 7-bit bytes only; ESC only as the designator ESC $ ) C, written once and
// before the first SO; SO only when shifted in and SI only when shifted out, so that no
// shift function is redundant; while shifted out, pairs of bytes in 0x21-0x7E; and the end
// in the initial shift state.
inline const char *iso2022kr_fault(const std::string &bytes) {
    static const std::string DESIGNATOR = "\x1B$)C";
    bool designated = false;
    bool shifted = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80)
            return "a byte with the top bit set";
        if (b == 0x1B) {
            if (bytes.compare(i, DESIGNATOR.size(), DESIGNATOR) != 0)
                return "ESC that does not start the designator";
            if (designated)
                return "a second designator";
            designated = true;
            i += DESIGNATOR.size() - 1;
        } else if (b == 0x0E) {
            if (!designated)
                return "SO before the designator";
            if (shifted)
                return "SO while shifted out";
            shifted = true;
        } else if (b == 0x0F) {
            if (!shifted)
                return "SI while shifted in";
            shifted = false;
        } else if (shifted) {
            if (i + 1 >= bytes.size())
                return "half a double-byte character at the end";
            const unsigned char b2 = static_cast<unsigned char>(bytes[i + 1]);
            if (b < 0x21 || b > 0x7E || b2 < 0x21 || b2 > 0x7E)
                return "a double-byte character outside 0x21-0x7E";
            ++i;
        }
    }
    return shifted ? "ends shifted out" : nullptr;
}

// Flag bits that name no behaviour; a conversion must not change when they are set.
inline constexpr uint32_t UNNAMED_FLAG_BITS = 0xFFFF80FC;

// Flag bits cleared from every fuzzed flag word, read once from the environment variable
// ICV_FUZZ_CLEAR_FLAGS (a number such as 0x2400): lets a campaign go on past a fault that
// is known and that only some flags reach.
inline uint32_t fuzzed_flags(uint32_t word) {
    static const uint32_t cleared = [] {
        const char *text = std::getenv("ICV_FUZZ_CLEAR_FLAGS");
        return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 0u;
    }();
    return word & ~cleared;
}

// Whether an error reported at input position a and one at b are the same stop: the same
// position, or, when shift_prefix is set, positions apart by only designators and shift
// functions. The ISO-2022-KR reader reads those together with the character after them, so
// where it reports an error in front of that character depends on whether an earlier call
// has already consumed them.
inline bool same_stop(const std::string &text, const outcome &x, const outcome &y,
                      bool shift_prefix) {
    if (x.out != y.out || x.error != y.error)
        return false;
    if (x.error_pos == y.error_pos)
        return true;
    if (!shift_prefix)
        return false;
    static const std::string DESIGNATOR = "\x1B$)C";
    size_t i = std::min(x.error_pos, y.error_pos);
    const size_t end = std::max(x.error_pos, y.error_pos);
    while (i < end) {
        if (text[i] == '\x0E' || text[i] == '\x0F')
            ++i;
        else if (text.compare(i, DESIGNATOR.size(), DESIGNATOR) == 0 && i + 4 <= end)
            i += DESIGNATOR.size();
        else
            return false;
    }
    return true;
}

// The streaming promise for one fuzz input laid out as a flag word (4 bytes), a count of
// cut bytes (one byte, taken modulo 16), the cut bytes and the text: the text converted in
// pieces gives what one call gives, and so does the flag word without its unnamed bits.
// Returns the outcome of the one call.
inline outcome check_streaming(const module_under_test &m, const uint8_t *data, size_t size,
                               bool shift_prefix) {
    choices in(data, size);
    const uint32_t flags = fuzzed_flags(in.word());
    cuts cut(in.take(in.byte() % 16));
    const std::string text = in.rest();
    const outcome whole = at_once(m, flags, text);
    const outcome pieces = in_pieces(m, flags, text, cut);
    if (!same_stop(text, whole, pieces, shift_prefix))
        fail("cutting the buffers changed the conversion",
             describe(flags, text) + "\n  one call:  " + describe(whole) +
                 "\n  in pieces: " + describe(pieces));
    const uint32_t named = flags & ~UNNAMED_FLAG_BITS;
    if (named != flags) {
        const outcome plain = at_once(m, named, text);
        if (plain != whole)
            fail("flag bits that name no behaviour changed the conversion",
                 describe(flags, text) + "\n  with them:    " + describe(whole) +
                     "\n  without them: " + describe(plain));
    }
    return whole;
}

// Whether bytes are UTF-8 in shortest form, of code points up to U+10FFFF, no surrogates.
inline bool well_formed_utf8(const std::string &bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t len;
        uint32_t value;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (i + len > bytes.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            value = value << 6 | (b & 0x3F);
        }
        static constexpr uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < shortest[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace fuzz
