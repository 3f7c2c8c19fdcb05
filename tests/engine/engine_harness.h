// Drives _generic_iconv on a state opened over any pair of descriptors through the tests'
// checked call.
#pragma once

#include "generic_iconv/generic_iconv.h"
#include "support/test_buffers.h"

#include <cerrno>
#include <cstdlib>
#include <string>

class engine_state {
    // The call that checked_call makes.
    auto entry() {
        return [this](char **ip, size_t *il, char **op, size_t *ol) {
            return _generic_iconv(st_, ip, il, op, ol);
        };
    }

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
        return checked_call(entry(), &input, out_size, "engine input \"" + printable(input) + "\"",
                            ENGINE_RULES);
    }

    // A call without input; out_size bytes of room, or a plain reset when negative.
    call_outcome flush(long out_size) {
        if (out_size < 0) {
            errno = 0;
            const size_t r = _generic_iconv(st_, nullptr, nullptr, nullptr, nullptr);
            return {"", r, r == FAILED ? errno : 0, 0};
        }
        return checked_call(entry(), nullptr, static_cast<size_t>(out_size), "engine flush",
                            ENGINE_RULES);
    }

  private:
    // The engine leaves errno alone on success, and these tests set string mode at will.
    static constexpr call_rules ENGINE_RULES{false, true};

    generic_iconv_state *st_;
    int opened_;
};
