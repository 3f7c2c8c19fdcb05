// A conversion module for the framework's tests. It copies bytes through and reacts to a
// few control bytes, so that a test can make it fail in every way a real module can:
//   0xFF  illegal input: EILSEQ, the byte is not consumed
//   0xFE  first byte of a two-byte character: EINVAL when the second byte is missing
//   0xFD  a character the target cannot represent: writes '?' and counts one input byte
//   0xFC  fails with EBADMSG, an errno that only a pass-through framework hands back
//   0xFB  writes the flag word, as "flags=0x%04x"
//   0x0E  enters a shift state that the flush leaves by writing "[flush]"
// Variants built from this source (see CMakeLists.txt) change the interface version, leave
// out an entry point, fail to open or fail to load.
#include "icv/icv_interface.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TEST_LIB_VERSION
#define TEST_LIB_VERSION 1
#endif

namespace {

struct TestState {
    unsigned flags;
    bool opened_with_attr;
    bool shifted;
};

constexpr std::string_view flush_text = "[flush]";
constexpr size_t failed = static_cast<size_t>(-1);

size_t fail_with(int error_code) {
    errno = error_code;
    return failed;
}

bool put(char **out, size_t *outleft, std::string_view bytes) {
    if (*outleft < bytes.size())
        return false;
    std::memcpy(*out, bytes.data(), bytes.size());
    *out += bytes.size();
    *outleft -= bytes.size();
    return true;
}

size_t flush(TestState *st, char **outbuf, size_t *outleft) {
    if (outbuf != nullptr && *outbuf != nullptr && st->shifted && !put(outbuf, outleft, flush_text))
        return fail_with(E2BIG);
    st->shifted = false;
    return 0;
}

} // namespace

#ifdef TEST_UNRESOLVED_SYMBOL
extern "C" void icv_test_symbol_that_nothing_defines();
#endif

TEST_EXPORT const int _lib_version = TEST_LIB_VERSION;

TEST_EXPORT void *_icv_open(const char *) {
#ifdef TEST_UNRESOLVED_SYMBOL
    icv_test_symbol_that_nothing_defines();
#endif
#ifdef TEST_OPEN_ERRNO
    errno = TEST_OPEN_ERRNO;
    return reinterpret_cast<void *>(-1);
#else
    void *st = std::calloc(1, sizeof(TestState));
    if (st == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    return st;
#endif
}

TEST_EXPORT void *_icv_open_attr(int flags, void *) {
    void *cd = _icv_open(nullptr);
    if (cd != reinterpret_cast<void *>(-1)) {
        static_cast<TestState *>(cd)->flags = static_cast<unsigned>(flags);
        static_cast<TestState *>(cd)->opened_with_attr = true;
    }
    return cd;
}

TEST_EXPORT size_t _icv_iconv(void *cd, char **inbuf, size_t *inleft, char **outbuf,
                              size_t *outleft) {
    auto *st = static_cast<TestState *>(cd);
    if (st == nullptr)
        return fail_with(EBADF);
    if (inbuf == nullptr || *inbuf == nullptr)
        return flush(st, outbuf, outleft);
    size_t non_identical = 0;
    while (*inleft > 0) {
        const auto byte = static_cast<unsigned char>(**inbuf);
        size_t length = 1;
        char text[32];
        std::string_view output(*inbuf, 1);
        switch (byte) {
        case 0xFF:
            return fail_with(EILSEQ);
        case 0xFE:
            if (*inleft < 2)
                return fail_with(EINVAL);
            length = 2;
            output = std::string_view(*inbuf, 2);
            break;
        case 0xFD:
            output = "?";
            break;
        case 0xFC:
            return fail_with(EBADMSG);
        case 0xFB:
            output = std::string_view(text, static_cast<size_t>(std::snprintf(
                                                text, sizeof text, "flags=0x%04x", st->flags)));
            break;
        default:
            break;
        }
        if (!put(outbuf, outleft, output))
            return fail_with(E2BIG);
        if (byte == 0x0E)
            st->shifted = true;
        if (byte == 0xFD)
            ++non_identical;
        *inbuf += length;
        *inleft -= length;
    }
    return non_identical;
}

#ifndef TEST_WITHOUT_ICONVCTL
TEST_EXPORT int _icv_iconvctl(void *cd, int request, void *arg) {
    auto *st = static_cast<TestState *>(cd);
    int *value = static_cast<int *>(arg);
    switch (request) {
    case CTL_GET_FLAGS:
        *value = static_cast<int>(st->flags);
        return 0;
    case CTL_SET_FLAGS:
        st->flags = static_cast<unsigned>(*value);
        return 0;
    case CTL_GET_AUX_STATUS:
        // Tells the tests which open entry point the framework called.
        *value = st->opened_with_attr ? 1 : 0;
        return 0;
    default:
        errno = ENOTSUP;
        return -1;
    }
}
#endif

TEST_EXPORT void _icv_close(void *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    std::free(cd);
}

TEST_EXPORT size_t _icv_iconvstr(char *in, size_t *inlen, char *out, size_t *outlen, int flags) {
    void *cd = _icv_open_attr(flags, nullptr);
    if (cd == reinterpret_cast<void *>(-1))
        return failed;
    size_t result = _icv_iconv(cd, &in, inlen, &out, outlen);
    if (result != failed && _icv_iconv(cd, nullptr, nullptr, &out, outlen) == failed)
        result = failed;
    const int saved = errno;
    _icv_close(cd);
    errno = saved;
    return result;
}
