// Conversions opened, used and closed many times, on every path that allocates or frees:
// failed opens, conversions ending in every error, flushes and resets, and one-shot string
// conversions on each of their exits. Under LeakSanitizer (the asan preset) and valgrind a
// leak fails the run; in a plain build the heap in use must not grow either.
#include "robustness/robustness.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace {

const std::string GA = "\xEA\xB0\x80";

const module_under_test &toy_module() {
    static const module_under_test m(ICV_TOY_MODULE);
    return m;
}

using fail_init_fn = void (*)(int, int);

fail_init_fn toy_fail_init() {
    static const fail_init_fn fn =
        reinterpret_cast<fail_init_fn>(dlsym(toy_module().handle, "toy_module_fail_init"));
    return fn;
}

// Heap bytes in use; stays 0 where a sanitizer's allocator replaces the C library's, and
// LeakSanitizer checks instead.
size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// Runs work rounds times after one warm-up round (which may allocate what the C library
// keeps for good, such as the dynamic loader's last error) and returns how much the heap
// grew meanwhile.
template <class Work> size_t growth(int rounds, Work work) {
    work();
    const size_t before = heap_in_use();
    for (int i = 0; i < rounds; ++i)
        work();
    const size_t after = heap_in_use();
    return after > before ? after - before : 0;
}

constexpr int ROUNDS = 50;

size_t iconvstr_result(const module_under_test &m, const std::string &text, size_t room, int flags,
                       int *error) {
    std::unique_ptr<char[]> in(new char[text.size()]);
    std::memcpy(in.get(), text.data(), text.size());
    std::unique_ptr<char[]> out(new char[room]);
    size_t il = text.size(), ol = room;
    errno = 0;
    const size_t r = m.iconvstr(in.get(), &il, out.get(), &ol, flags);
    *error = r == FAILED ? errno : 0;
    return r;
}

TEST(Leaks, FailedOpensReleaseWhatTheyBuilt) {
    int failures = 0;
    auto work = [&] {
        for (auto [source, target] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
            toy_fail_init()(source, target);
            errno = 0;
            void *cd = toy_module().open_attr(0, nullptr);
            if (cd != reinterpret_cast<void *>(-1) || errno != ENOMEM)
                ++failures;
            int error = 0;
            if (iconvstr_result(toy_module(), "A", 4, 0, &error) != FAILED || error != ENOMEM)
                ++failures;
        }
        toy_fail_init()(0, 0);
        void *cd = toy_module().open(nullptr);
        if (cd == reinterpret_cast<void *>(-1))
            ++failures;
        else
            toy_module().close(cd);
    };
    EXPECT_EQ(growth(ROUNDS, work), 0u);
    EXPECT_EQ(failures, 0);
}

struct session {
    bool reverse;
    uint32_t flags;
    std::string text;
};

// Conversions that end in success, EILSEQ, EINVAL and E2BIG, with characters held back
// at close, flushed, reset and reopened.
const session SESSIONS[] = {
    {false, 0, "A" + GA + "B"},
    {false, 0, GA + "\xFF"},
    {false, 0, GA + "\xE4\xB8"},
    {false, ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX, GA + "\xFF\xC3\xA9"},
    {false, ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX, GA + "IL--41NI--C"},
    {false, NON_ID_TRANSLITERATE, "\xC3\xA9" + GA},
    {true, 0, "A\x1B$)C\x0E\x30\x21\x0F"},
    {true, ILLEGAL_REPLACE_HEX, "\x1B$)C\x0E\x20\x80"},
    {true, 0, "\x1B$)"},
};

TEST(Leaks, ConversionsOnEveryPath) {
    auto work = [] {
        for (const session &s : SESSIONS) {
            const module_under_test &m = s.reverse ? reverse_module() : forward_module();
            conversion conv(m, s.flags);
            conv.convert(s.text, 4);
            conv.convert(s.text, 64);
            conv.flush(0);
            conv.flush(8);
            conv.convert(s.text, 64);
            conv.reset();
            conversion held(m, s.flags);
            held.convert(s.text, 64);
        }
    };
    EXPECT_EQ(growth(ROUNDS, work), 0u);
}

// _icv_iconvstr on each of its exits: success, a NUL, EILSEQ, EINVAL, the tail replaced,
// E2BIG in the conversion and E2BIG in the flush.
TEST(Leaks, StringConversionsOnEveryExit) {
    struct exit_case {
        bool reverse;
        std::string text;
        size_t room;
        int flags;
        int error;
    };
    const exit_case exits[] = {
        {false, "A" + GA, 16, 0, 0},
        {false, GA + std::string("\0B", 2), 16, 0, 0},
        {false, GA + "\xFF", 16, 0, EILSEQ},
        {false, GA + "\xE4\xB8", 16, 0, EINVAL},
        {false, GA + "\xE4\xB8", 16, ILLEGAL_REPLACE_CHAR, 0},
        {false, GA + GA, 8, 0, E2BIG},
        {false, GA, 7, 0, E2BIG},
        {true, "\x1B$)C\x0E\x30\x21", 16, 0, 0},
        {true, "\x80", 16, 0, EILSEQ},
        {true, "\x1B$)", 16, 0, EINVAL},
        {true, "\x1B$)C\x0E\x30\x21", 2, 0, E2BIG},
    };
    int failures = 0;
    auto work = [&] {
        for (const exit_case &e : exits) {
            int error = -1;
            iconvstr_result(e.reverse ? reverse_module() : forward_module(), e.text, e.room,
                            e.flags, &error);
            if (error != e.error)
                ++failures;
        }
    };
    EXPECT_EQ(growth(ROUNDS, work), 0u);
    EXPECT_EQ(failures, 0);
}

} // namespace
