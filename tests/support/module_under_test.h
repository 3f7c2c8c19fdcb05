// Loads a built conversion module with dlopen and calls its entry points the way an
// iconv framework does, with exactly sized buffers.
#pragma once

#include "icv/icv_interface.h"
#include "support/test_buffers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

struct module_under_test {
    void *handle = nullptr;
    const int *lib_version = nullptr;
    icv_open_fn open = nullptr;
    icv_open_attr_fn open_attr = nullptr;
    icv_iconv_fn iconv = nullptr;
    icv_iconvctl_fn iconvctl = nullptr;
    icv_iconvstr_fn iconvstr = nullptr;
    icv_close_fn close = nullptr;

    explicit module_under_test(const char *path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error(dlerror());
        lib_version = static_cast<const int *>(dlsym(handle, "_lib_version"));
        bind(open, "_icv_open");
        bind(open_attr, "_icv_open_attr");
        bind(iconv, "_icv_iconv");
        bind(iconvctl, "_icv_iconvctl");
        bind(iconvstr, "_icv_iconvstr");
        bind(close, "_icv_close");
    }
    module_under_test(const module_under_test &) = delete;
    module_under_test &operator=(const module_under_test &) = delete;

  private:
    template <class Fn> void bind(Fn &fn, const char *name) {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        if (fn == nullptr)
            throw std::runtime_error(std::string("missing ") + name);
    }
};

// One open conversion descriptor of a module.
class conversion {
  public:
    conversion(const module_under_test &m, uint32_t flags) : m_(m) {
        cd_ = m.open_attr(static_cast<int>(flags), nullptr);
        if (cd_ == reinterpret_cast<void *>(-1))
            throw std::runtime_error("open failed");
    }
    ~conversion() { m_.close(cd_); }
    conversion(const conversion &) = delete;
    conversion &operator=(const conversion &) = delete;

    void *cd() const { return cd_; }

    call_outcome convert(const std::string &input, size_t out_size) {
        auto in = exact_block(input.size());
        memcpy(in.get(), input.data(), input.size());
        auto out = exact_block(out_size);
        char *ip = in.get();
        size_t il = input.size();
        char *op = out.get();
        size_t ol = out_size;
        errno = 0;
        const size_t r = m_.iconv(cd_, &ip, &il, &op, &ol);
        return {std::string(out.get(), op), r, r == FAILED ? errno : 0,
                static_cast<size_t>(ip - in.get())};
    }

    // A call without input and with out_size bytes of room.
    call_outcome flush(size_t out_size) {
        auto out = exact_block(out_size);
        char *op = out.get();
        size_t ol = out_size;
        errno = 0;
        const size_t r = m_.iconv(cd_, nullptr, nullptr, &op, &ol);
        return {std::string(out.get(), op), r, r == FAILED ? errno : 0, 0};
    }

    // A call without input and without an output area.
    size_t reset() { return m_.iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // A query: the value stored into the argument (which starts as 99).
    int get(int request) {
        int arg = 99;
        return m_.iconvctl(cd_, request, &arg) == 0 ? arg : -99;
    }

    // A change: the request's result.
    int set(int request, int value) { return m_.iconvctl(cd_, request, &value); }

  private:
    const module_under_test &m_;
    void *cd_;
};

// Room for any conversion of n input bytes: a hex escape of a 6-byte character is 36
// bytes, plus shift functions.
inline size_t ample_room(size_t n) {
    return n * 12 + 16;
}

// What a whole conversion produced: the output including the final flush, and the first
// error that stopped it with the absolute input position where it stopped.
struct stream_outcome {
    std::string out;
    int error = 0;
    size_t error_pos = 0;

    bool operator==(const stream_outcome &) const = default;
};

// Bytes outside printable ASCII as \xHH, for failure messages.
inline std::string printable(const std::string &s) {
    static const char *digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : s) {
        if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            out += "\\x";
            out += digits[ch >> 4];
            out += digits[ch & 0xF];
        }
    }
    return out;
}

inline void PrintTo(const stream_outcome &s, std::ostream *os) {
    *os << "\"" << printable(s.out) << "\" error " << s.error << " at " << s.error_pos;
}

inline void PrintTo(const call_outcome &c, std::ostream *os) {
    *os << "\"" << printable(c.out) << "\" result " << static_cast<long long>(c.result) << " error "
        << c.error << " consumed " << c.consumed;
}

// The whole input in one call, then the flush.
inline stream_outcome convert_at_once(const module_under_test &m, uint32_t flags,
                                      const std::string &input) {
    conversion c(m, flags);
    const call_outcome r = c.convert(input, ample_room(input.size()));
    stream_outcome s{r.out, r.error, r.error ? r.consumed : 0};
    s.out += c.flush(16).out;
    return s;
}

// The input as a caller cutting its buffers anywhere would convert it: next_in() says how
// many more input bytes to offer (at least 1), next_out() how much room the next call gets.
// E2BIG drains and goes on, with more room when a character did not fit at all; EINVAL
// offers more input; at the end of the input, EINVAL and any other error stop the
// conversion. The flush is retried until it has room.
inline stream_outcome convert_in_pieces(const module_under_test &m, uint32_t flags,
                                        const std::string &input,
                                        const std::function<size_t()> &next_in,
                                        const std::function<size_t()> &next_out) {
    conversion c(m, flags);
    stream_outcome s;
    size_t pos = 0;
    size_t avail = std::min(input.size(), next_in());
    size_t min_room = 0;
    auto room = [&] { return std::max(next_out(), min_room); };
    auto grow_if_stuck = [&](const call_outcome &r, size_t given) {
        min_room = r.out.empty() && r.consumed == 0 ? std::max<size_t>(2 * given, 8) : 0;
    };
    while (pos < input.size()) {
        const size_t given = room();
        const call_outcome r = c.convert(input.substr(pos, avail - pos), given);
        s.out += r.out;
        pos += r.consumed;
        const bool more_input = avail < input.size();
        if (r.error == 0 || r.error == E2BIG) {
            if (r.error == E2BIG)
                grow_if_stuck(r, given);
            else if (pos == avail && more_input)
                avail = std::min(input.size(), avail + next_in());
            continue;
        }
        if (r.error == EINVAL && more_input) {
            avail = std::min(input.size(), avail + next_in());
            continue;
        }
        s.error = r.error;
        s.error_pos = pos;
        break;
    }
    min_room = 0;
    for (;;) {
        const size_t given = room();
        const call_outcome f = c.flush(given);
        s.out += f.out;
        if (f.error != E2BIG)
            break;
        grow_if_stuck(f, given);
    }
    return s;
}
