// Two conversions joined through UTF-8: the first takes the input, the second writes the
// output. The first's errors stop the whole at the same input byte, so that positions
// stay those of the input; the second is handed whole UTF-8 characters, as many as the
// output room holds at its worst expansion, so that its calls end neither inside a
// character nor for lack of room, and its counts stay exact.
#pragma once

#include "icvconv/conversion.h"

#include <memory>
#include <vector>

namespace icvconv {

class Pipeline final : public Conversion {
  public:
    Pipeline(std::unique_ptr<Conversion> first, std::unique_ptr<Conversion> second);

    size_t convert(char **in, size_t *in_left, char **out, size_t *out_left) override;
    size_t flush(char **out, size_t *out_left) override;
    uint64_t unrepresentable_bytes() const override;
    bool unrepresentable_exact() const override;
    uint64_t replaced_characters() const override;
    bool replaced_exact() const override;
    size_t worst_expansion() const override;
    bool module_writes_target() const override { return second_->module_writes_target(); }
    bool counts_input_bytes() const override { return false; }

  private:
    // Hands what waits in the middle to the second conversion; false with errno set when
    // it stops with some left.
    bool drain(char **out, size_t *out_left);

    std::unique_ptr<Conversion> first_;
    std::unique_ptr<Conversion> second_;
    // UTF-8 from the first, bytes [begin_, end_) not yet taken by the second.
    std::vector<char> middle_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

} // namespace icvconv
