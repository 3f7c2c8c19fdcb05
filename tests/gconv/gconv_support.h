// What the tests of the gconv modules share: glibc's iconv(3) on one whole input and on
// random cuts of it, output areas with guard bytes, and the flags each suffix of our names
// stands for.
#pragma once

#include "framework/one_call.h"
#include "icv/icv_interface.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <iconv.h>
#include <random>
#include <string>

namespace gconv_test {

inline const iconv_t FAILED_OPEN = reinterpret_cast<iconv_t>(-1);
inline constexpr size_t FAILED = static_cast<size_t>(-1);

// One descriptor, closed at the end of its scope.
class Descriptor {
  public:
    Descriptor(const std::string &to, const std::string &from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (cd_ != FAILED_OPEN)
            iconv_close(cd_);
    }
    iconv_t get() const { return cd_; }
    bool ok() const { return cd_ != FAILED_OPEN; }

  private:
    iconv_t cd_;
};

struct Outcome {
    std::string out;
    size_t result = 0; // of the conversion call
    int error = 0;     // errno when it failed
    size_t consumed = 0;
};

// The whole input in one call with room to spare, then the flush unless the call failed.
inline Outcome one_call(const std::string &to, const std::string &from, std::string input) {
    Outcome o;
    Descriptor cd(to, from);
    if (!cd.ok()) {
        o.error = errno;
        o.result = FAILED;
        return o;
    }
    std::string out(input.size() * 8 + 64, '\0');
    char *in = input.data();
    size_t in_left = input.size();
    char *op = out.data();
    size_t out_left = out.size();
    errno = 0;
    o.result = iconv(cd.get(), &in, &in_left, &op, &out_left);
    o.error = o.result == FAILED ? errno : 0;
    o.consumed = input.size() - in_left;
    if (o.result != FAILED && iconv(cd.get(), nullptr, nullptr, &op, &out_left) == FAILED)
        o.error = errno;
    out.resize(out.size() - out_left);
    o.out = out;
    return o;
}

// A suffix of our names (glibc's own among them) and the framework flags it stands for.
struct Suffix {
    const char *suffix;
    uint32_t flags;
};

inline constexpr uint32_t DISCARD = ILLEGAL_DISCARD | NON_ID_DISCARD;

inline constexpr Suffix SUFFIXES[] = {
    {"", 0},
    {"//IGNORE", DISCARD},
    {"-REPLACE", ILLEGAL_REPLACE_CHAR},
    {"-HEX", ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX},
    {"-HEX//IGNORE", ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX | DISCARD},
    {"-RESTORE", ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX},
    {"-TRANSLIT", NON_ID_TRANSLITERATE},
};

// The output area with guard bytes after the room the call is given.
struct Guarded {
    std::string area;
    size_t room;
    explicit Guarded(size_t r) : area(r + 16, '\xaa'), room(r) {}
    bool guard_intact() const {
        return std::all_of(area.begin() + static_cast<long>(room), area.end(),
                           [](char c) { return c == '\xaa'; });
    }
};

// A conversion and the input it is tried on.
struct Chain {
    const char *to;
    const char *from;
    std::string (*input)();
};

// Converts input cut into random pieces into random small output areas: the error of a
// piece cut inside a character takes its tail on to the next piece.
inline std::string in_random_cuts(const Chain &c, const std::string &input, std::mt19937 &rng) {
    Descriptor cd(c.to, c.from);
    EXPECT_TRUE(cd.ok());
    std::string out;
    std::string carried;
    size_t at = 0;
    const auto convert_into_pieces = [&](char **in, size_t *in_left) {
        // Small areas, and a larger one whenever a character's output does not fit.
        size_t most = 24;
        for (;;) {
            char area[256];
            const size_t room = std::uniform_int_distribution<size_t>(1, most)(rng);
            char *op = area;
            size_t out_left = room;
            const size_t r = iconv(cd.get(), in, in_left, &op, &out_left);
            const int err = errno;
            out.append(area, room - out_left);
            if (r != FAILED)
                return true;
            if (err != E2BIG)
                return err == EINVAL;
            most = out_left == room ? sizeof area : 24;
        }
    };
    while (at < input.size()) {
        const size_t n = std::uniform_int_distribution<size_t>(1, 40)(rng);
        std::string piece = carried + input.substr(at, n);
        at += n;
        char *in = piece.data();
        size_t in_left = piece.size();
        if (!convert_into_pieces(&in, &in_left)) {
            ADD_FAILURE() << "conversion failed at input byte " << at;
            return out;
        }
        carried.assign(in, in_left);
    }
    EXPECT_TRUE(carried.empty());
    if (!convert_into_pieces(nullptr, nullptr))
        ADD_FAILURE() << "flush failed";
    return out;
}

} // namespace gconv_test
