// The one way tests and fuzz targets make a conversion call: exactly sized copies of the
// input and the output area, the call, and what it did, with every result checked against
// the interface's rules. A broken rule prints what happened and aborts, which a test
// reports as a failed program and libFuzzer as a crash.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// What one conversion call did.
struct call_outcome {
    std::string out;
    size_t result;
    int error; // errno after a failed call, 0 after success
    size_t consumed;

    bool operator==(const call_outcome &) const = default;
};

inline constexpr size_t FAILED = static_cast<size_t>(-1);

// A heap block of exactly n bytes, also for n = 0, so that AddressSanitizer reports any
// access past it.
inline std::unique_ptr<char[]> exact_block(size_t n) {
    return std::unique_ptr<char[]>(new char[n]);
}

// Bytes outside printable ASCII as \xHH, for failure messages.
inline std::string printable(const std::string &s) {
    static const char *digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : s) {
        if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            out += "\\x";
            out += digits[ch >> 4];
            out += digits[ch & 0xF];
        }
    }
    return out;
}

[[noreturn]] inline void broken_rule(const char *what, const std::string &context) {
    std::fprintf(stderr, "BROKEN RULE: %s\n%s\n", what, context.c_str());
    std::abort();
}

// Byte i of the output area before each call: what a call leaves after its output (callers
// may have put a terminating NUL there) must still be this. It differs from one byte to the
// next, so that a byte put back from the wrong place shows too.
inline char unwritten(size_t i) {
    return static_cast<char>(0xA5 ^ (i % 251));
}

// The rules a call is held to beyond those every call keeps. The entry points set errno
// to 0 when a call with input succeeds; the engine below them leaves errno alone then. In
// string mode a NUL ends the conversion, so a successful call may leave input up to one
// (the ISO-2022-KR reader stops in front of the shift functions before it).
struct call_rules {
    bool clears_errno = true;
    bool stops_at_nul = false;
};

// One call of iconv(char **, size_t *, char **, size_t *) over exactly sized copies of the
// input and of room bytes of output area; a null input is a call without input. Checks
// what the interface promises for every call: pointers and counts move together and stay
// inside the areas, the input is left as it was, nothing after the output changes, a
// failure is one of the three conversion errors, a success consumed all the input and
// counts no more bytes than were read.
template <class Iconv>
call_outcome checked_call(Iconv &&iconv, const std::string *input, size_t room,
                          const std::string &context, call_rules rules = {}) {
    const size_t in_size = input ? input->size() : 0;
    auto in = exact_block(in_size);
    if (input)
        std::memcpy(in.get(), input->data(), in_size);
    auto out = exact_block(room);
    for (size_t i = 0; i < room; ++i)
        out[i] = unwritten(i);
    char *ip = in.get();
    size_t il = in_size;
    char *op = out.get();
    size_t ol = room;
    errno = EBADMSG;
    const size_t r = input ? iconv(&ip, &il, &op, &ol) : iconv(nullptr, nullptr, &op, &ol);
    const int err = errno;
    const size_t consumed = static_cast<size_t>(ip - in.get());
    const size_t written = static_cast<size_t>(op - out.get());
    if (ip < in.get() || consumed > in_size || consumed + il != in_size)
        broken_rule("input pointer and count disagree", context);
    if (op < out.get() || written > room || written + ol != room)
        broken_rule("output pointer and count disagree", context);
    if (input && std::memcmp(in.get(), input->data(), in_size) != 0)
        broken_rule("the conversion wrote into its input", context);
    for (size_t i = written; i < room; ++i)
        if (out[i] != unwritten(i))
            broken_rule("the conversion wrote after the output it reported", context);
    call_outcome c{std::string(out.get(), written), r, 0, consumed};
    if (r == FAILED) {
        if (err != E2BIG && err != EILSEQ && err != EINVAL)
            broken_rule("a failed call set an errno that is no conversion error", context);
        if (!input && err != E2BIG)
            broken_rule("a call without input failed other than for room", context);
        c.error = err;
    } else {
        if (input && rules.clears_errno && err != 0)
            broken_rule("a successful call left errno set", context);
        if (il != 0 && !(rules.stops_at_nul && std::memchr(ip, '\0', il) != nullptr))
            broken_rule("a successful call left input unconverted", context);
        if (r > consumed)
            broken_rule("the result counts more bytes than the call read", context);
    }
    return c;
}
