// What the tests of the gconv modules share: glibc's iconv(3) on one whole input, and the
// same conversion through the framework with the flags a name stands for.
#pragma once

#include "framework/one_call.h"
#include "icv/icv_interface.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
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

// A name of ours (suffixes included) and the framework flags it stands for.
struct Name {
    const char *name;
    uint32_t flags;
};

inline constexpr uint32_t DISCARD = ILLEGAL_DISCARD | NON_ID_DISCARD;

inline constexpr Name NAMED_BEHAVIOURS[] = {
    {"ISO-2022-KR-ICV", 0},
    {"ISO-2022-KR-ICV//IGNORE", DISCARD},
    {"ISO-2022-KR-ICV-REPLACE", ILLEGAL_REPLACE_CHAR},
    {"ISO-2022-KR-ICV-HEX", ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX},
    {"ISO-2022-KR-ICV-HEX//IGNORE", ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX | DISCARD},
    {"ISO-2022-KR-ICV-RESTORE", ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX},
    {"ISO-2022-KR-ICV-TRANSLIT", NON_ID_TRANSLITERATE},
};

} // namespace gconv_test
