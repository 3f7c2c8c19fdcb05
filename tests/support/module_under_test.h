// Loads a built conversion module with dlopen and calls its entry points the way an
// iconv framework does, through checked_call: one call, a whole conversion at once, or in
// pieces as a caller cutting its buffers anywhere would make it.
#pragma once

#include "icv/icv_interface.h"
#include "support/test_buffers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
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
    // The engine below the entry points, for the tests that compare the two; null when the
    // module does not export it.
    icv_iconv_fn generic_iconv = nullptr;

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
        generic_iconv = reinterpret_cast<icv_iconv_fn>(dlsym(handle, "_generic_iconv"));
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

// The two built modules, loaded once, in the programs that name them.
#ifdef ICV_FORWARD_MODULE
inline const module_under_test &forward_module() {
    static const module_under_test m(ICV_FORWARD_MODULE);
    return m;
}
#endif

#ifdef ICV_REVERSE_MODULE
inline const module_under_test &reverse_module() {
    static const module_under_test m(ICV_REVERSE_MODULE);
    return m;
}
#endif

// Any module of the build by its file name's stem ("UTF-8%EUC-KR"), loaded once, in the
// programs that name the build's module directory.
#ifdef ICV_BUILD_MODULE_DIR
inline const module_under_test &built_module(const std::string &stem) {
    static std::map<std::string, std::unique_ptr<module_under_test>> loaded;
    std::unique_ptr<module_under_test> &m = loaded[stem];
    if (m == nullptr)
        m = std::make_unique<module_under_test>((ICV_BUILD_MODULE_DIR "/" + stem + ".so").c_str());
    return *m;
}
#endif

// A flag word and an input, for failure messages.
inline std::string describe(uint32_t flags, const std::string &input) {
    char head[32];
    std::snprintf(head, sizeof head, "flags 0x%08X input \"", static_cast<unsigned>(flags));
    return head + printable(input) + "\"";
}

// One open conversion descriptor of a module.
class conversion {
    // The call that checked_call makes.
    auto entry() {
        return [this](char **ip, size_t *il, char **op, size_t *ol) {
            return m_.iconv(cd_, ip, il, op, ol);
        };
    }

  public:
    conversion(const module_under_test &m, uint32_t flags) : m_(m), flags_(flags) {
        cd_ = m.open_attr(static_cast<int>(flags), nullptr);
        if (cd_ == reinterpret_cast<void *>(-1))
            throw std::runtime_error("open failed");
    }
    ~conversion() { m_.close(cd_); }
    conversion(const conversion &) = delete;
    conversion &operator=(const conversion &) = delete;

    void *cd() const { return cd_; }

    // One call of the entry point over input with out_size bytes of room.
    call_outcome convert(const std::string &input, size_t out_size) {
        return checked_call(entry(), &input, out_size, context(input));
    }

    // A call without input and with out_size bytes of room.
    call_outcome flush(size_t out_size) {
        return checked_call(entry(), nullptr, out_size, context("") + " (flush)");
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
    std::string context(const std::string &input) const { return describe(flags_, input); }

    const module_under_test &m_;
    uint32_t flags_;
    void *cd_;
};

// More room than any conversion of n input bytes needs: a hex escape writes six bytes per
// input byte, shift functions add at most one byte per character, and the designator four.
inline size_t ample_room(size_t n) {
    return 8 * n + 16;
}

// What a whole conversion produced: the output including the final flush, and the first
// error that stopped it with the absolute input position where it stopped.
struct stream_outcome {
    std::string out;
    int error = 0;
    size_t error_pos = 0;

    bool operator==(const stream_outcome &) const = default;
};

inline std::string describe(const stream_outcome &s) {
    return "\"" + printable(s.out) + "\" error " + std::to_string(s.error) + " at " +
           std::to_string(s.error_pos);
}

inline void PrintTo(const stream_outcome &s, std::ostream *os) {
    *os << describe(s);
}

inline void PrintTo(const call_outcome &c, std::ostream *os) {
    *os << "\"" << printable(c.out) << "\" result " << static_cast<long long>(c.result) << " error "
        << c.error << " consumed " << c.consumed;
}

// The whole input in one call with ample room, then the flush.
inline stream_outcome convert_at_once(const module_under_test &m, uint32_t flags,
                                      const std::string &input) {
    const std::string context = describe(flags, input) + " (at once)";
    conversion c(m, flags);
    stream_outcome s;
    if (!input.empty()) {
        const call_outcome r = c.convert(input, ample_room(input.size()));
        if (r.error == E2BIG)
            broken_rule("E2BIG with ample room", context);
        s = {r.out, r.error, r.error ? r.consumed : 0};
    }
    const call_outcome f = c.flush(16);
    if (f.error)
        broken_rule("the flush failed with ample room", context);
    s.out += f.out;
    return s;
}

// The input as a caller cutting its buffers anywhere would convert it: next_in() says how
// many more input bytes to offer (at least 1), next_out() how much room the next call gets.
// E2BIG drains and goes on, with a larger area when a character did not fit at all; EINVAL
// offers more input; at the end of the input EINVAL and EILSEQ stop the conversion. The
// flush is retried until it has room. A conversion that stops moving forward breaks a rule.
inline stream_outcome convert_in_pieces(const module_under_test &m, uint32_t flags,
                                        const std::string &input,
                                        const std::function<size_t()> &next_in,
                                        const std::function<size_t()> &next_out) {
    const std::string context = describe(flags, input) + " (in pieces)";
    conversion c(m, flags);
    stream_outcome s;
    size_t pos = 0;
    size_t avail = std::min(input.size(), next_in());
    size_t min_room = 0;
    // Each call consumes input, writes output, offers more input or grows the area, and
    // no character needs more than 64 bytes, so this bounds a conversion that moves.
    size_t budget = 32 * (input.size() + 4);
    auto room = [&] { return std::max(next_out(), min_room); };
    auto stuck = [&](const call_outcome &r, size_t given) {
        const bool nothing_moved = r.out.empty() && r.consumed == 0;
        if (nothing_moved && given >= 64)
            broken_rule("E2BIG with no progress in an area of 64 bytes", context);
        min_room = nothing_moved ? std::max<size_t>(2 * given, 8) : 0;
    };
    while (pos < input.size()) {
        if (budget-- == 0)
            broken_rule("the conversion stopped moving forward", context);
        const size_t given = room();
        const call_outcome r = c.convert(input.substr(pos, avail - pos), given);
        s.out += r.out;
        pos += r.consumed;
        const bool more_input = avail < input.size();
        if (r.error == 0 || r.error == E2BIG) {
            if (r.error == E2BIG)
                stuck(r, given);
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
        if (budget-- == 0)
            broken_rule("the flush stopped moving forward", context);
        const size_t given = room();
        const call_outcome f = c.flush(given);
        s.out += f.out;
        if (f.error == 0)
            break;
        stuck(f, given);
    }
    return s;
}

// Whether an error reported at input position a and one at b are the same stop: the same
// position, or, when shift_prefix is set, positions apart by only designators and shift
// functions. The ISO-2022-KR reader reads those together with the character after them, so
// where it reports an error in front of that character depends on whether an earlier call
// has already consumed them.
inline bool same_stop(const std::string &text, const stream_outcome &x, const stream_outcome &y,
                      bool shift_prefix) {
    if (x.out != y.out || x.error != y.error)
        return false;
    if (x.error_pos == y.error_pos)
        return true;
    if (!shift_prefix)
        return false;
    static const std::string DESIGNATOR = "\x1B$)C";
    size_t i = std::min(x.error_pos, y.error_pos);
    const size_t end = std::max(x.error_pos, y.error_pos);
    while (i < end) {
        if (text[i] == '\x0E' || text[i] == '\x0F')
            ++i;
        else if (text.compare(i, DESIGNATOR.size(), DESIGNATOR) == 0 && i + 4 <= end)
            i += DESIGNATOR.size();
        else
            return false;
    }
    return true;
}

// The input in two pieces, cut after every byte, and one byte at a time, with every call
// given the same room, from none up to one byte more than the whole output: each must come
// out as the whole input in one call with ample room does (shift_prefix as for same_stop).
// Returns the first way of cutting that does not, described, or "" when all do.
inline std::string first_cut_that_differs(const module_under_test &m, uint32_t flags,
                                          const std::string &input, bool shift_prefix) {
    const stream_outcome whole = convert_at_once(m, flags, input);
    // A cut of 0 offers one byte at a time.
    for (size_t cut = 0; cut <= input.size(); ++cut) {
        for (size_t room = 0; room <= whole.out.size() + 1; ++room) {
            bool first = true;
            const stream_outcome pieces = convert_in_pieces(
                m, flags, input,
                [&] {
                    const size_t n = cut == 0 ? 1 : first ? cut : input.size();
                    first = false;
                    return n;
                },
                [&] { return room; });
            if (!same_stop(input, whole, pieces, shift_prefix))
                return describe(flags, input) +
                       (cut == 0 ? " a byte at a time" : " cut after " + std::to_string(cut)) +
                       ", room " + std::to_string(room) + "\n  one call:  " + describe(whole) +
                       "\n  in pieces: " + describe(pieces);
        }
    }
    return "";
}
