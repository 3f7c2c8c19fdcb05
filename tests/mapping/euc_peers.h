// The peers that the EUC-KR and CP949 mappings are checked against, each behind the same
// two questions: the value that a byte sequence of one or two bytes decodes to (exactly one
// character, else none), and the bytes that a BMP value encodes to, packed into a number
// (pack_bytes). glibc's iconv(3) and ICU are called in process; CPython's codecs through
// one run of the interpreter that prints its whole table.
#pragma once

#include "full_table_test.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifdef ICV_TEST_WITH_ICU
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#endif

namespace euc_peers {

using mapping_test::MaybeValue;

// What an encoder writing more than two bytes for one value is packed as (CPython's euc_kr
// writes a syllable outside KS X 1001 as an eight-byte composition).
inline constexpr uint32_t SEVERAL_BYTES = 0x2000000;

// One or two bytes as the number they pack into, first byte most significant; none for no
// bytes, SEVERAL_BYTES for more.
inline MaybeValue pack_bytes(const unsigned char *bytes, size_t n) {
    if (n == 0)
        return std::nullopt;
    if (n > 2)
        return SEVERAL_BYTES;
    return n == 1 ? uint32_t{bytes[0]} : uint32_t{bytes[0]} << 8 | bytes[1];
}

// The byte sequences that the decoding tables are read over: every single byte (x below
// 0x100) and every pair with a first byte from 0x80 (x from 0x8000).
inline std::vector<uint32_t> all_sequences() {
    std::vector<uint32_t> v;
    for (uint32_t x = 0; x < 0x100; ++x)
        v.push_back(x);
    for (uint32_t x = 0x8000; x <= 0xFFFF; ++x)
        v.push_back(x);
    return v;
}

inline size_t sequence_bytes(uint32_t x, unsigned char *bytes) {
    if (x < 0x100) {
        bytes[0] = static_cast<unsigned char>(x);
        return 1;
    }
    bytes[0] = static_cast<unsigned char>(x >> 8);
    bytes[1] = static_cast<unsigned char>(x);
    return 2;
}

// glibc's converter between UCS-4BE and the encoding named.
class Glibc {
  public:
    explicit Glibc(const char *name)
        : decoder_(iconv_open("UCS-4BE", name)), encoder_(iconv_open(name, "UCS-4BE")) {}
    ~Glibc() {
        for (iconv_t cd : {decoder_, encoder_})
            if (cd != FAILED)
                iconv_close(cd);
    }
    Glibc(const Glibc &) = delete;
    Glibc &operator=(const Glibc &) = delete;

    bool ok() const { return decoder_ != FAILED && encoder_ != FAILED; }

    MaybeValue decode(uint32_t x) {
        unsigned char in[2];
        const size_t n = sequence_bytes(x, in);
        unsigned char out[16];
        const size_t len = convert(decoder_, in, n, out, sizeof out);
        if (len != 4)
            return std::nullopt;
        return uint32_t{out[0]} << 24 | uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3];
    }

    MaybeValue encode(uint32_t v) {
        const unsigned char in[4] = {0, 0, static_cast<unsigned char>(v >> 8),
                                     static_cast<unsigned char>(v)};
        unsigned char out[16];
        return pack_bytes(out, convert(encoder_, in, sizeof in, out, sizeof out));
    }

  private:
    static inline const iconv_t FAILED = reinterpret_cast<iconv_t>(-1);

    // The bytes written for all of in, 0 where glibc refuses it or leaves some.
    static size_t convert(iconv_t cd, const unsigned char *in, size_t n, unsigned char *out,
                          size_t room) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char inbuf[8];
        std::memcpy(inbuf, in, n);
        char *ip = inbuf, *op = reinterpret_cast<char *>(out);
        size_t il = n, ol = room;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
            return 0;
        if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
            return 0;
        return room - ol;
    }

    iconv_t decoder_;
    iconv_t encoder_;
};

#ifdef ICV_TEST_WITH_ICU
// ICU's converter of the name, stopping at the first unmappable or illegal input.
class Icu {
  public:
    explicit Icu(const char *name) {
        UErrorCode err = U_ZERO_ERROR;
        cnv_ = ucnv_open(name, &err);
        if (U_FAILURE(err)) {
            cnv_ = nullptr;
            return;
        }
        ucnv_setToUCallBack(cnv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err)) {
            ucnv_close(cnv_);
            cnv_ = nullptr;
        }
    }
    ~Icu() {
        if (cnv_ != nullptr)
            ucnv_close(cnv_);
    }
    Icu(const Icu &) = delete;
    Icu &operator=(const Icu &) = delete;

    bool ok() const { return cnv_ != nullptr; }

    MaybeValue decode(uint32_t x) {
        unsigned char bytes[2];
        const size_t n = sequence_bytes(x, bytes);
        char in[2];
        std::memcpy(in, bytes, n);
        UChar out[4];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(cnv_);
        const int32_t len = ucnv_toUChars(cnv_, out, 4, in, static_cast<int32_t>(n), &err);
        if (U_FAILURE(err) || len != 1)
            return std::nullopt;
        return out[0];
    }

    MaybeValue encode(uint32_t v) {
        if (v >= 0xD800 && v <= 0xDFFF)
            return std::nullopt; // a lone surrogate is no character
        const UChar in[1] = {static_cast<UChar>(v)};
        char out[16];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(cnv_);
        const int32_t len = ucnv_fromUChars(cnv_, out, sizeof out, in, 1, &err);
        if (U_FAILURE(err) || len <= 0)
            return std::nullopt;
        return pack_bytes(reinterpret_cast<const unsigned char *>(out), static_cast<size_t>(len));
    }

  private:
    UConverter *cnv_ = nullptr;
};
#endif

#ifdef ICV_TEST_PYTHON
// CPython's codec of the name, as one table that the interpreter prints: a line for each
// sequence of all_sequences() and then for each BMP value, the value or the packed bytes in
// hexadecimal, "-" for none.
class Cpython {
  public:
    explicit Cpython(const char *codec) {
        const std::string command = std::string(ICV_TEST_PYTHON) + " -c '" + SCRIPT + "' " + codec;
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return;
        char line[32];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            if (line[0] == '-')
                lines_.push_back(std::nullopt);
            else
                lines_.push_back(static_cast<uint32_t>(std::strtoul(line, nullptr, 16)));
        }
        ok_ = pclose(pipe) == 0 && lines_.size() == SEQUENCES + 0x10000;
    }

    bool ok() const { return ok_; }

    MaybeValue decode(uint32_t x) const { return lines_[x < 0x100 ? x : x - 0x8000 + 0x100]; }
    MaybeValue encode(uint32_t v) const { return lines_[SEQUENCES + v]; }

  private:
    static constexpr size_t SEQUENCES = 0x100 + 0x8000; // the lines of all_sequences()
    static constexpr const char *SCRIPT = R"(
import sys
codec = sys.argv[1]
def decode(b):
    try:
        text = b.decode(codec)
    except UnicodeDecodeError:
        return "-"
    return "%x" % ord(text) if len(text) == 1 else "-"
def encode(v):
    try:
        b = chr(v).encode(codec)
    except UnicodeEncodeError:
        return "-"
    return "%x" % (int.from_bytes(b, "big") if len(b) <= 2 else 0x2000000)
seqs = list(range(0x100)) + list(range(0x8000, 0x10000))
lines = [decode(bytes([x]) if x < 0x100 else bytes([x >> 8, x & 0xFF])) for x in seqs]
lines += [encode(v) for v in range(0x10000)]
sys.stdout.write("\n".join(lines) + "\n")
)";

    std::vector<MaybeValue> lines_;
    bool ok_ = false;
};
#endif

} // namespace euc_peers
