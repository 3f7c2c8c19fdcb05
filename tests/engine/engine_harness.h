// Drives _generic_iconv on a state opened over any pair of descriptors, with input and
// output buffers sized exactly so that AddressSanitizer sees any access past them.
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "support/test_buffers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

class engine_state {
  public:
    engine_state(const encoding_desc *from, const encoding_desc *to, uint32_t flags = 0) {
        st_ = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
        st_->from_enc = from;
        st_->to_enc = to;
        opened_ = _generic_iconv_open(st_);
        st_->flags = flags;
    }
    ~engine_state() {
        _generic_iconv_close(st_);
        free(st_);
    }
    engine_state(const engine_state &) = delete;
    engine_state &operator=(const engine_state &) = delete;

    generic_iconv_state *get() const { return st_; }
    generic_iconv_state *operator->() const { return st_; }
    int opened() const { return opened_; }

    // One conversion call over the whole input with exactly out_size bytes of room.
    call_outcome convert(const std::string &input, size_t out_size) {
        auto in = exact_block(input.size());
        memcpy(in.get(), input.data(), input.size());
        auto out = exact_block(out_size);
        char *ip = in.get();
        size_t il = input.size();
        char *op = out.get();
        size_t ol = out_size;
        errno = 0;
        const size_t r = _generic_iconv(st_, &ip, &il, &op, &ol);
        return {std::string(out.get(), op), r, r == static_cast<size_t>(-1) ? errno : 0,
                static_cast<size_t>(ip - in.get())};
    }

    // A call without input; out_size bytes of room, or a plain reset when negative.
    call_outcome flush(long out_size) {
        if (out_size < 0) {
            errno = 0;
            const size_t r = _generic_iconv(st_, nullptr, nullptr, nullptr, nullptr);
            return {"", r, r == static_cast<size_t>(-1) ? errno : 0, 0};
        }
        auto out = exact_block(static_cast<size_t>(out_size));
        char *op = out.get();
        size_t ol = static_cast<size_t>(out_size);
        errno = 0;
        const size_t r = _generic_iconv(st_, nullptr, nullptr, &op, &ol);
        return {std::string(out.get(), op), r, r == static_cast<size_t>(-1) ? errno : 0, 0};
    }

  private:
    generic_iconv_state *st_;
    int opened_;
};
