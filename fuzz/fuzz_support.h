// What the fuzz targets share beyond the tests' harness (support/module_under_test.h): the
// modules they load, a reader that turns the fuzzer's bytes into choices and cuts, the
// streaming promise, and checkers of ISO-2022-KR and UTF-8 byte streams. A broken rule
// prints what happened and aborts, which libFuzzer reports as a crash and the replay driver
// as a failed test.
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

using ::forward_module;
using ::reverse_module;

// The modules whose readers the EUC-KR and CP949 reader targets drive, loaded once.
#ifdef ICV_EUCKR_READER_MODULE
inline const module_under_test &euckr_reader_module() {
    static const module_under_test m(ICV_EUCKR_READER_MODULE);
    return m;
}
inline const module_under_test &cp949_reader_module() {
    static const module_under_test m(ICV_CP949_READER_MODULE);
    return m;
}
#endif
// The modules from UTF-8 to EUC-KR and to CP949, whose writers and fast paths the writer
// targets drive.
#ifdef ICV_EUCKR_WRITER_MODULE
inline const module_under_test &euckr_writer_module() {
    static const module_under_test m(ICV_EUCKR_WRITER_MODULE);
    return m;
}
inline const module_under_test &cp949_writer_module() {
    static const module_under_test m(ICV_CP949_WRITER_MODULE);
    return m;
}
#endif

// Bytes outside printable ASCII as \xHH.
inline std::string shown(const std::string &s) {
    return printable(s);
}

[[noreturn]] inline void fail(const char *what, const std::string &detail) {
    broken_rule(what, detail);
}

using outcome = stream_outcome;
using ::describe;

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

// The input converted as a caller cutting its buffers at the cut bytes would convert it.
inline outcome in_pieces(const module_under_test &m, uint32_t flags, const std::string &input,
                         cuts &cut) {
    return convert_in_pieces(
        m, flags, input, [&] { return cut.next_in(); }, [&] { return cut.next_out(); });
}

inline outcome at_once(const module_under_test &m, uint32_t flags, const std::string &input) {
    return convert_at_once(m, flags, input);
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

// A reader target's check for a module whose target is UTF-8: the streaming promise
// (check_streaming, shift_prefix as there), and unless restored hex escapes may write
// arbitrary bytes, well-formed UTF-8 out.
inline void check_reader_to_utf8(const module_under_test &m, const uint8_t *data, size_t size,
                                 bool shift_prefix) {
    const outcome whole = check_streaming(m, data, size, shift_prefix);
    const uint32_t flags = fuzzed_flags(choices(data, size).word());
    if ((flags & (ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX)) == 0 && !well_formed_utf8(whole.out))
        fail("the module wrote malformed UTF-8",
             "fuzz input \"" + shown(std::string(reinterpret_cast<const char *>(data), size)) +
                 "\"\n  one call: " + describe(whole));
}

} // namespace fuzz
