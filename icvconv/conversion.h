// One open conversion, whichever converts: a module, the platform's iconv(3), or two of
// them joined through UTF-8.
#pragma once

#include "icv/icv.h"
#include "icvconv/replaced.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace icvconv {

class Conversion {
  public:
    virtual ~Conversion() = default;

    // As iconv(3): converts from *in into *out and moves both on. Returns a count (not of
    // use: see unrepresentable_bytes()), or ICV_FAILED with errno E2BIG (no room for the
    // next character), EILSEQ (*in at an illegal sequence), EINVAL (*in at a character cut
    // off by the end of the input) or another error of a module.
    virtual size_t convert(char **in, size_t *in_left, char **out, size_t *out_left) = 0;

    // Writes what returns the output to its initial shift state; as convert() otherwise.
    virtual size_t flush(char **out, size_t *out_left) = 0;

    // Input bytes of characters that the target could not represent, so far.
    virtual uint64_t unrepresentable_bytes() const = 0;
    // False when a call that failed had converted some of those and did not say how many.
    virtual bool unrepresentable_exact() const = 0;

    // Characters replaced for want of a code, when they are counted.
    virtual uint64_t replaced_characters() const = 0;
    virtual bool replaced_exact() const = 0;

    // The most output that one byte of input can become.
    virtual size_t worst_expansion() const = 0;

    // Whether a module of ours writes TO (and so its flags decide, its plug-in
    // transliterates); whether the input it counts bytes of is the input itself (and not
    // its UTF-8 form on the way).
    virtual bool module_writes_target() const = 0;
    virtual bool counts_input_bytes() const = 0;
};

// A conversion module. Its calls stop for lack of output room (E2BIG) or inside a character
// (EINVAL) without the count, so callers make them end neither way where they can.
class ModuleConversion final : public Conversion {
  public:
    // Takes `cd`; counts replaced characters when `replaced` is given.
    ModuleConversion(icv_conv *cd, std::unique_ptr<ReplacedCharacters> replaced);
    ModuleConversion(const ModuleConversion &) = delete;
    ModuleConversion &operator=(const ModuleConversion &) = delete;
    ~ModuleConversion() override;

    size_t convert(char **in, size_t *in_left, char **out, size_t *out_left) override;
    size_t flush(char **out, size_t *out_left) override;
    uint64_t unrepresentable_bytes() const override { return unrepresentable_; }
    bool unrepresentable_exact() const override { return exact_; }
    uint64_t replaced_characters() const override { return replaced_ ? replaced_->total() : 0; }
    bool replaced_exact() const override { return !replaced_ || replaced_->exact(); }
    // A hex escape of six bytes with a shift before it, a transliteration into eight
    // double-byte codes of a two-byte character.
    size_t worst_expansion() const override { return 16; }
    bool module_writes_target() const override { return true; }
    bool counts_input_bytes() const override { return true; }

  private:
    icv_conv *cd_;
    std::unique_ptr<ReplacedCharacters> replaced_;
    uint64_t unrepresentable_ = 0;
    bool exact_ = true;
};

} // namespace icvconv
