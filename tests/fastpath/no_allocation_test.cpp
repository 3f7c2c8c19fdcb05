// Converting allocates nothing: the modules' conversion calls, under every flag
// combination, over text that takes the fast path and text that goes to the engine, with
// the heap functions counted while they run. This program interposes malloc, calloc,
// realloc and free (it exports them, so the module it loads calls them); under a sanitizer,
// which owns the heap, it counts through the sanitizer's allocation hooks instead.
#include "icv/icv_interface.h"
#include "support/behaviour_flags.h"
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ICV_COUNT_THROUGH_SANITIZER 1
// The sanitizers' runtime interface (sanitizer/allocator_interface.h, which not every
// compiler installs).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void *));
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<size_t> heap_calls{0};

void count() {
    if (counting.load(std::memory_order_relaxed))
        heap_calls.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#ifdef ICV_COUNT_THROUGH_SANITIZER
namespace {
void on_malloc(const volatile void *, size_t) {
    count();
}
void on_free(const volatile void *) {
    count();
}
[[maybe_unused]] const int hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
} // namespace
#else
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) {
    count();
    return __libc_realloc(p, n);
}
void free(void *p) {
    count();
    __libc_free(p);
}
}
#endif

namespace {

// Heap calls made while f runs.
template <class F> size_t heap_calls_during(F f) {
    heap_calls = 0;
    counting = true;
    f();
    counting = false;
    return heap_calls;
}

// Runs of everything: ASCII, Hangul, Hanja, two-byte symbols, characters without a code,
// illegal and truncated input, hex escapes, a NUL.
const std::string TEXT =
    "Korean text 한국어 텍스트 漢字 \xC2\xA1\xCE\x91 caf\xC3\xA9 \xF0\x9F\x98\x80 "
    "\xFF\xC3 IL--41 NI--C3NI--A9 \xEF\x9C\x80" +
    std::string("\0", 1) + "tail \xEA\xB0";

// The same for the reverse module: ASCII, Hangul, Hanja, two-byte symbols, designators
// while shifted in and out, codes without a value, the user-defined rows, illegal bytes and
// escapes, hex escapes, a NUL, and a pair cut at the end.
const std::string REVERSE_TEXT =
    "Korean text \x1B$)C\x0E\x47\x51\x31\x39\x1B$)C\x3E\x6E\x0F \x0E\x4A\x21\x21\x24\x25\x41"
    "\x2F\x21\x49\x21\x20\x80\x0F IL--41 NI--C3NI--A9 \x1B$)D\xFF" +
    std::string("\0", 1) + "tail \x0E\x30";

TEST(NoAllocation, TheCounterSeesTheModulesAllocations) {
    void *cd = nullptr;
    // Open allocates the state and the encodings' private states.
    EXPECT_GE(heap_calls_during([&] { cd = forward_module().open_attr(0, nullptr); }), 3u);
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    EXPECT_GE(heap_calls_during([&] { forward_module().close(cd); }), 3u);
}

// Converts text through the module m under every flag combination; expects no heap call.
void expect_no_allocation(const module_under_test &m, const std::string &text) {
    std::vector<char> in(text.begin(), text.end());
    std::vector<char> out(ample_room(text.size()));
    for (uint32_t combination = 0; combination < BEHAVIOUR_FLAG_COMBINATIONS; ++combination) {
        const uint32_t flags = behaviour_flags_of(combination);
        void *cd = m.open_attr(static_cast<int>(flags), nullptr);
        ASSERT_NE(cd, reinterpret_cast<void *>(-1));
        const size_t calls = heap_calls_during([&] {
            // The whole text in one call, then in pieces of 5 bytes into 7 bytes of room,
            // going on past every error; then the flush and a reset.
            char *ip = in.data();
            size_t il = in.size();
            char *op = out.data();
            size_t ol = out.size();
            m.iconv(cd, &ip, &il, &op, &ol);
            size_t pos = 0;
            size_t room = 7;
            while (pos < in.size()) {
                ip = in.data() + pos;
                il = std::min<size_t>(5, in.size() - pos);
                op = out.data();
                ol = room;
                const size_t r = m.iconv(cd, &ip, &il, &op, &ol);
                const size_t consumed = static_cast<size_t>(ip - (in.data() + pos));
                const bool no_room = r == static_cast<size_t>(-1) && errno == E2BIG;
                // A character too big for the room gets all of it next time; input that
                // stops the conversion is stepped over.
                room = no_room && consumed == 0 ? out.size() : 7;
                pos += consumed != 0 || no_room ? consumed : 1;
            }
            op = out.data();
            ol = out.size();
            m.iconv(cd, nullptr, nullptr, &op, &ol);
            m.iconv(cd, nullptr, nullptr, nullptr, nullptr);
        });
        EXPECT_EQ(calls, 0u) << "flags 0x" << std::hex << flags;
        m.close(cd);
    }
}

TEST(NoAllocation, ConversionCallsAllocateNothing) {
    expect_no_allocation(forward_module(), TEXT);
}

TEST(NoAllocation, ReverseConversionCallsAllocateNothing) {
    expect_no_allocation(reverse_module(), REVERSE_TEXT);
}

} // namespace
