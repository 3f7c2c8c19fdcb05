#include "icvconv/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace icvconv {
namespace {

constexpr size_t middle_size = 64 * 1024;

bool continues(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The longest start of the `size` bytes of UTF-8 that ends before a character and takes
// at most `limit` of them; at least one character.
size_t whole_characters(const char *data, size_t size, size_t limit) {
    size_t end = std::min(size, limit);
    while (end > 0 && end < size && continues(data[end]))
        --end;
    if (end > 0)
        return end;
    end = 1;
    while (end < size && continues(data[end]))
        ++end;
    return end;
}

} // namespace

Pipeline::Pipeline(std::unique_ptr<Conversion> first, std::unique_ptr<Conversion> second)
    : first_(std::move(first)), second_(std::move(second)), middle_(middle_size) {}

bool Pipeline::drain(char **out, size_t *out_left) {
    while (begin_ < end_) {
        char *from = middle_.data() + begin_;
        const size_t room = std::max<size_t>(*out_left / second_->worst_expansion(), 1);
        size_t piece = whole_characters(from, end_ - begin_, room);
        const size_t result = second_->convert(&from, &piece, out, out_left);
        const int error = errno;
        const auto taken = static_cast<size_t>(from - (middle_.data() + begin_));
        begin_ += taken;
        if (result == ICV_FAILED && (taken == 0 || error != E2BIG)) {
            errno = error;
            return false;
        }
    }
    begin_ = end_ = 0;
    return true;
}

size_t Pipeline::convert(char **in, size_t *in_left, char **out, size_t *out_left) {
    for (;;) {
        if (!drain(out, out_left))
            return ICV_FAILED;
        if (*in_left == 0)
            return 0;
        char *middle = middle_.data() + end_;
        size_t middle_left = middle_.size() - end_;
        const size_t result = first_->convert(in, in_left, &middle, &middle_left);
        const int error = errno;
        end_ = static_cast<size_t>(middle - middle_.data());
        if (result != ICV_FAILED || error == E2BIG)
            continue;
        // What came before the error is written first.
        if (!drain(out, out_left))
            return ICV_FAILED;
        errno = error;
        return ICV_FAILED;
    }
}

size_t Pipeline::flush(char **out, size_t *out_left) {
    if (!drain(out, out_left))
        return ICV_FAILED;
    char *middle = middle_.data();
    size_t middle_left = middle_.size();
    if (first_->flush(&middle, &middle_left) == ICV_FAILED)
        return ICV_FAILED;
    end_ = static_cast<size_t>(middle - middle_.data());
    if (!drain(out, out_left))
        return ICV_FAILED;
    return second_->flush(out, out_left);
}

uint64_t Pipeline::unrepresentable_bytes() const {
    return first_->unrepresentable_bytes() + second_->unrepresentable_bytes();
}

bool Pipeline::unrepresentable_exact() const {
    return first_->unrepresentable_exact() && second_->unrepresentable_exact();
}

uint64_t Pipeline::replaced_characters() const {
    return first_->replaced_characters() + second_->replaced_characters();
}

bool Pipeline::replaced_exact() const {
    return first_->replaced_exact() && second_->replaced_exact();
}

// The second is handed its input in pieces of its own; this only sizes the pieces of the
// input, whose calls may stop for lack of room without losing a count.
size_t Pipeline::worst_expansion() const {
    return second_->worst_expansion();
}

} // namespace icvconv
