// What the UTF-8 to ISO-2022-KR module writes is well-formed ISO-2022-KR, and it says what
// the input says. The input is split into characters by a reference reader of its own that
// follows the module's rules for UTF-8 (forms of one to six bytes; a bad lead byte is
// illegal alone; a sequence broken by a byte that cannot continue it is illegal up to that
// byte, which is read again; an overlong form is illegal whole; input that ends inside a
// sequence is truncated). Each character is then looked up on its own through the module:
// either it becomes '?' and counts as unrepresentable, or it becomes one ASCII byte or one
// KS X 1001 pair whose decoding through the reverse module converts back to the same pair.
// The whole text, converted with random cuts and decoded through the reverse module, must
// give those characters in order, with the replacement or nothing for the rest as the flags
// say, and stop with EILSEQ or EINVAL where the reference reader says.
//
// The flag words are those whose outcome is clear: illegal input stops, is discarded, or is
// replaced by '?' or its hex escape; unrepresentable characters become '?' or their hex
// escape, or are discarded; with bits that name no behaviour mixed in. The restoration of
// escapes, which writes any byte, and transliteration, which depends on the plug-in, are
// left to the streaming target. SO, SI and ESC are dropped from the text: as ASCII control
// characters they are written as themselves, and a text holding them has no well-formed
// ISO-2022-KR form.
#include "fuzz/fuzz_support.h"

#include <optional>

namespace {

using namespace fuzz;

struct piece {
    enum kind_t { character, illegal, truncated } kind;
    size_t start;
    size_t len;
};

// The reference reader: the text as characters, illegal sequences and a truncated tail.
std::vector<piece> split(const std::string &text) {
    static constexpr uint32_t shortest[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    static constexpr unsigned char payload[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    std::vector<piece> pieces;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t len = lead < 0x80                   ? 1
                     : lead >= 0xC2 && lead < 0xE0 ? 2
                     : lead >= 0xE0 && lead < 0xF0 ? 3
                     : lead >= 0xF0 && lead < 0xF8 ? 4
                     : lead >= 0xF8 && lead < 0xFC ? 5
                     : lead >= 0xFC && lead < 0xFE ? 6
                                                   : 0;
        if (len == 0) {
            pieces.push_back({piece::illegal, i, 1});
            ++i;
            continue;
        }
        uint32_t value = lead & payload[len];
        size_t k = 1;
        for (; k < len && i + k < text.size(); ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                break;
            value = value << 6 | (b & 0x3F);
        }
        if (k < len && i + k == text.size()) {
            pieces.push_back({piece::truncated, i, text.size() - i});
            break;
        }
        if (k < len) {
            pieces.push_back({piece::illegal, i, k});
        } else {
            const bool overlong = len > 1 && value < shortest[len];
            pieces.push_back({overlong ? piece::illegal : piece::character, i, len});
        }
        i += pieces.back().len;
    }
    return pieces;
}

// What one character is in ISO-2022-KR, found by converting it alone: nothing when it is
// unrepresentable, else the UTF-8 that its ISO-2022-KR form decodes to.
std::optional<std::string> decoded_alone(const std::string &utf8) {
    static conversion forward(forward_module(), 0);
    static conversion reverse(reverse_module(), 0);
    static const std::string DESIGNATOR_SO = "\x1B$)C\x0E";
    const std::string context = "looking up \"" + shown(utf8) + "\" alone";
    auto encode = [&](const std::string &text) {
        const call_outcome c = forward.convert(text, 16);
        const call_outcome f = forward.flush(16);
        if (c.error || f.error)
            fail("a single valid character failed to convert", context);
        return std::make_pair(c.result, c.out + f.out);
    };
    const auto [result, bytes] = encode(utf8);
    if (result == utf8.size() && bytes == "?")
        return std::nullopt;
    const bool ascii = bytes.size() == 1 && utf8.size() == 1 && bytes == utf8;
    const bool pair = bytes.size() == 8 && bytes.compare(0, 5, DESIGNATOR_SO) == 0 &&
                      bytes[7] == '\x0F' && iso2022kr_fault(bytes) == nullptr;
    if (result != 0 || !(ascii || pair))
        fail("a single character converted to neither '?', itself nor one KS X 1001 pair",
             context + " gave \"" + shown(bytes) + "\" result " + std::to_string(result));
    const call_outcome back = reverse.convert(bytes, 16);
    const call_outcome back_flush = reverse.flush(16);
    if (back.error || back.result != 0 || back_flush.error || !back_flush.out.empty())
        fail("the reverse module did not decode a single character", context);
    if (encode(back.out).second != bytes)
        fail("a character's decoding does not convert back to the same bytes",
             context + " decodes to \"" + shown(back.out) + "\"");
    return back.out;
}

// Characters up to U+FFFF are looked up once; no character above it is representable, and
// a cache of them could grow without bound.
const std::optional<std::string> &look_up(const std::string &utf8, uint32_t lead_value) {
    static std::vector<std::optional<std::optional<std::string>>> bmp(0x10000);
    static std::optional<std::string> beyond;
    if (lead_value > 0xFFFF) {
        beyond = decoded_alone(utf8);
        return beyond;
    }
    auto &slot = bmp[lead_value];
    if (!slot)
        slot = decoded_alone(utf8);
    return *slot;
}

uint32_t code_point(const std::string &utf8) {
    static constexpr unsigned char payload[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t value = static_cast<unsigned char>(utf8[0]) & payload[utf8.size()];
    for (size_t i = 1; i < utf8.size(); ++i)
        value = value << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return value;
}

// Bits that name no behaviour (and SKIP_NUL, which acts only in string mode), chosen by the
// high bits of the mode byte.
constexpr uint32_t NOISE_BITS[] = {SKIP_NUL, 0x0004, 0x80000000};

// The low five bits of the mode byte choose the handling flags, the high three the noise.
uint32_t flags_of(uint8_t mode) {
    static constexpr uint32_t HANDLING[] = {ILLEGAL_DISCARD, ILLEGAL_REPLACE_CHAR,
                                            ILLEGAL_REPLACE_HEX, NON_ID_DISCARD,
                                            NON_ID_REPLACE_HEX};
    uint32_t flags = 0;
    for (size_t i = 0; i < std::size(HANDLING); ++i)
        if (mode & (1u << i))
            flags |= HANDLING[i];
    for (size_t i = 0; i < std::size(NOISE_BITS); ++i)
        if (mode & (1u << (std::size(HANDLING) + i)))
            flags |= NOISE_BITS[i];
    return flags;
}

// The hex escape of bytes: for each, the prefix and its two digits in upper case.
std::string hex_escape(const char *prefix, const std::string &bytes) {
    static const char *digits = "0123456789ABCDEF";
    std::string escape;
    for (unsigned char b : bytes) {
        escape += prefix;
        escape += digits[b >> 4];
        escape += digits[b & 0xF];
    }
    return escape;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    forward_module();
    reverse_module();
    return 0;
}

// Layout: a mode byte (flags_of), a count of cut bytes (modulo 16), the cut bytes, the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    choices in(data, size);
    const uint32_t flags = flags_of(in.byte());
    cuts cut(in.take(in.byte() % 16));
    std::string text;
    for (char ch : in.rest())
        if (ch != '\x0E' && ch != '\x0F' && ch != '\x1B')
            text += ch;

    outcome expected;
    for (const piece &p : split(text)) {
        const std::string bytes = text.substr(p.start, p.len);
        if (p.kind == piece::character) {
            const std::optional<std::string> &decoded = look_up(bytes, code_point(bytes));
            if (decoded)
                expected.out += *decoded;
            else if (flags & NON_ID_DISCARD)
                continue;
            else if (flags & NON_ID_REPLACE_HEX)
                expected.out += hex_escape("NI--", bytes);
            else
                expected.out += '?';
            continue;
        }
        if (p.kind == piece::illegal) {
            if (flags & ILLEGAL_DISCARD)
                continue;
            if (flags & ILLEGAL_REPLACE_CHAR) {
                expected.out += '?';
                continue;
            }
            if (flags & ILLEGAL_REPLACE_HEX) {
                expected.out += hex_escape("IL--", bytes);
                continue;
            }
        }
        expected.error = p.kind == piece::illegal ? EILSEQ : EINVAL;
        expected.error_pos = p.start;
        break;
    }

    const outcome written = in_pieces(forward_module(), flags, text, cut);
    const std::string context = describe(flags, text) + "\n  written: " + describe(written);
    if (const char *fault = iso2022kr_fault(written.out))
        fail(fault, context);
    if (written.error != expected.error || written.error_pos != expected.error_pos)
        fail("the conversion stopped elsewhere than the input says",
             context + "\n  expected: " + describe(expected));
    const outcome decoded = at_once(reverse_module(), 0, written.out);
    if (decoded.error != 0 || decoded.out != expected.out)
        fail("the output does not decode to what the input says",
             context + "\n  decoded:  " + describe(decoded) +
                 "\n  expected: " + describe(expected));
    return 0;
}
