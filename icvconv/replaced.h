// Counts the characters that a conversion replaced because its target cannot represent
// them, where the user chose nothing else for them.
#pragma once

#include "icv/icv.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace icvconv {

// A module reports only how many input bytes such characters had. A second conversion with
// the same flags is handed the same input one character at a time, and each call that
// reports bytes stands for one character. It is handed only the input where the conversion
// reported some or could not say, so a text that the target can represent costs nothing.
// Each piece starts it afresh, which suits input without shift states (UTF-8, the input
// whose characters the targets here may lack).
class ReplacedCharacters {
  public:
    ReplacedCharacters(std::string to, std::string from, unsigned flags);
    ReplacedCharacters(const ReplacedCharacters &) = delete;
    ReplacedCharacters &operator=(const ReplacedCharacters &) = delete;
    ~ReplacedCharacters();

    // Counts the replaced characters among the `size` bytes at `data`, which the
    // conversion consumed.
    void count(const char *data, size_t size);

    uint64_t total() const { return total_; }
    // False when some input could not be told apart into characters.
    bool exact() const { return exact_; }

  private:
    // How many bytes the character at `data` took, counted when replaced; 0 when the
    // second conversion could not take it.
    size_t count_one(const char *data, size_t size);

    std::string to_;
    std::string from_;
    unsigned flags_;
    icv_conv *cd_ = nullptr;
    bool opened_ = false;
    std::vector<char> out_;
    uint64_t total_ = 0;
    bool exact_ = true;
};

} // namespace icvconv
