// Byte buffers for the encoding tests, sized exactly so that AddressSanitizer reports any
// access past their end, and printing of byte strings for failure messages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A heap block of exactly size bytes. A size of 0 still gives a valid pointer that owns no
// byte, so that a write through it is caught.
class ExactBuffer {
  public:
    // What a new output buffer holds, so that a test can see which bytes were written.
    static constexpr unsigned char FILL = 0xA5;

    explicit ExactBuffer(size_t size) : size_(size), data_(new unsigned char[size]) {
        std::fill_n(data_.get(), size, FILL);
    }
    explicit ExactBuffer(const Bytes &bytes) : ExactBuffer(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }

    unsigned char *data() { return data_.get(); }
    size_t size() const { return size_; }
    Bytes first(size_t n) const { return Bytes(data_.get(), data_.get() + n); }
    Bytes all() const { return first(size_); }

  private:
    size_t size_;
    std::unique_ptr<unsigned char[]> data_;
};

inline std::string hex(const Bytes &bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text.empty() ? "(none)" : text;
}
