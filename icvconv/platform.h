// Encodings that no module of ours converts, through the platform's iconv(3), always to or
// from UTF-8, with the flags' choices for illegal input and for characters that the target
// cannot represent applied here, where iconv(3) would stop at them.
#pragma once

#include "icvconv/conversion.h"

#include <iconv.h>
#include <string>
#include <vector>

namespace icvconv {

class PlatformConversion final : public Conversion {
  public:
    // One of `to` and `from` is UTF-8. Throws Failure when the platform knows no such
    // conversion.
    PlatformConversion(const std::string &to, const std::string &from, unsigned flags);
    PlatformConversion(const PlatformConversion &) = delete;
    PlatformConversion &operator=(const PlatformConversion &) = delete;
    ~PlatformConversion() override;

    size_t convert(char **in, size_t *in_left, char **out, size_t *out_left) override;
    size_t flush(char **out, size_t *out_left) override;
    uint64_t unrepresentable_bytes() const override { return unrepresentable_; }
    bool unrepresentable_exact() const override { return true; }
    uint64_t replaced_characters() const override { return replaced_; }
    bool replaced_exact() const override { return true; }
    // A hex escape of six characters for each byte of a UTF-8 form, four bytes each in
    // UTF-32, with room for a shift.
    size_t worst_expansion() const override { return 32; }
    bool module_writes_target() const override { return false; }
    bool counts_input_bytes() const override { return true; }

  private:
    // What becomes of the bad input at *in; false with errno set when it stops there.
    bool handle_bad_input(char **in, size_t *in_left, char **out, size_t *out_left);
    bool write_text(const std::string &text, char **out, size_t *out_left);
    bool transliterate(const char *form, size_t length, char **out, size_t *out_left);
    size_t illegal_unit() const;

    std::string to_;
    iconv_t cd_;
    iconv_t translit_ = reinterpret_cast<iconv_t>(-1);
    bool translit_opened_ = false;
    bool to_utf8_;
    // The bytes that one code unit of the input takes (2 in UTF-16): illegal input is
    // passed over a unit at a time.
    size_t unit_;
    unsigned flags_;
    uint64_t unrepresentable_ = 0;
    uint64_t replaced_ = 0;
};

// Whether the platform's iconv(3) converts `name` to and from UTF-8.
bool platform_knows(const std::string &name);

// The encoding names that the platform's iconv(3) configuration lists and that it converts
// to and from UTF-8, sorted.
std::vector<std::string> platform_encodings();

// The length of the well-formed UTF-8 form at the start of the `size` bytes; 0 for none.
size_t utf8_form_length(const char *data, size_t size);

} // namespace icvconv
