#include "icvconv/replaced.h"

#include <cerrno>
#include <utility>

namespace icvconv {
namespace {

// Room for what one character becomes; the replacement character is far shorter.
constexpr size_t output_room = 256;

} // namespace

ReplacedCharacters::ReplacedCharacters(std::string to, std::string from, unsigned flags)
    : to_(std::move(to)), from_(std::move(from)), flags_(flags), out_(output_room) {}

ReplacedCharacters::~ReplacedCharacters() {
    if (cd_ != nullptr)
        icv_close(cd_);
}

void ReplacedCharacters::count(const char *data, size_t size) {
    if (!opened_) {
        opened_ = true;
        cd_ = icv_open(to_.c_str(), from_.c_str(), flags_);
    }
    if (cd_ == nullptr) {
        exact_ = false;
        return;
    }
    while (size > 0) {
        const size_t used = count_one(data, size);
        if (used == 0) {
            exact_ = false;
            return;
        }
        data += used;
        size -= used;
    }
}

size_t ReplacedCharacters::count_one(const char *data, size_t size) {
    // One byte more at a time until the character is whole.
    for (size_t length = 1; length <= size; ++length) {
        char *in = const_cast<char *>(data);
        size_t in_left = length;
        char *out = out_.data();
        size_t out_left = out_.size();
        const size_t result = icv_convert(cd_, &in, &in_left, &out, &out_left);
        const auto used = static_cast<size_t>(in - data);
        if (result != ICV_FAILED) {
            if (result > 0)
                ++total_;
            return used;
        }
        // Bytes that cannot start a character went (as illegal input, which has no count)
        // before the one cut off: the next call starts at that one.
        if (used > 0)
            return used;
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

} // namespace icvconv
