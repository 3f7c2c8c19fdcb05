// Entry points shared by every conversion module: thin wrappers that own the conversion
// state and pass conversions on to the engine.
#include "generic_iconv/iconv_common_impl.h"

#include <cerrno>
#include <cstdlib>

namespace {

generic_iconv_state *state_of(void *cd) {
    return static_cast<generic_iconv_state *>(cd);
}

// A null descriptor, or the all-ones value that a failed open returned: there is no
// conversion behind it. A caller's mistake, not a broken invariant: every entry point
// answers it with EBADF, whatever the build.
bool no_conversion(const void *cd) {
    if (cd != nullptr && cd != ICV_OPEN_FAILED)
        return false;
    errno = EBADF;
    return true;
}

// The only flags a one-shot string conversion takes from its caller.
constexpr int ICONVSTR_FLAGS = SKIP_NUL | ILLEGAL_REPLACE_CHAR;

void set_flag_bits(generic_iconv_state *st, uint32_t bits, int on) {
    if (on)
        st->flags |= bits;
    else
        st->flags &= ~bits;
}

} // namespace

void *icv_open_pair(const icv_module_def &module) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return ICV_OPEN_FAILED;
    }
    st->from_enc = module.from;
    st->to_enc = module.to;
    st->direct_conv = module.direct;
    if (!_generic_iconv_open(st)) {
        const int err = errno;
        _icv_close(st);
        errno = err;
        return ICV_OPEN_FAILED;
    }
    return st;
}

extern "C" {

const int _lib_version = ICV_LIB_VERSION;

GI_EXPORT void *_icv_open(const char *) {
    return icv_open_pair(icv_module);
}

GI_EXPORT void *_icv_open_attr(int flags, void *) {
    void *cd = _icv_open(nullptr);
    if (cd != ICV_OPEN_FAILED) {
        state_of(cd)->flags = static_cast<uint32_t>(flags);
        generic_iconv_plan_of(state_of(cd));
    }
    return cd;
}

GI_EXPORT size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft) {
    if (no_conversion(cd))
        return ICV_SIZE_FAILED;
    if (icv_module.convert == nullptr)
        return _generic_iconv(state_of(cd), inbuf, inbytesleft, outbuf, outbytesleft);
    return icv_module.convert(state_of(cd), inbuf, inbytesleft, outbuf, outbytesleft);
}

GI_EXPORT void _icv_close(void *cd) {
    if (no_conversion(cd))
        return;
    _generic_iconv_close(state_of(cd));
    free(cd);
}

GI_EXPORT int _icv_iconvctl(void *cd, int request, void *arg) {
    if (no_conversion(cd))
        return -1;
    if (arg == nullptr) {
        errno = EINVAL;
        return -1;
    }
    generic_iconv_state *st = state_of(cd);
    int *value = static_cast<int *>(arg);
    switch (static_cast<unsigned>(request)) {
    case CTL_GET_FLAGS:
        *value = static_cast<int>(st->flags);
        return 0;
    case CTL_GET_DISCARD:
        *value = (st->flags & (ILLEGAL_DISCARD | NON_ID_DISCARD)) != 0;
        return 0;
    case CTL_GET_TRANSLITERATE:
        *value = (st->flags & NON_ID_TRANSLITERATE) != 0;
        return 0;
    case CTL_SET_FLAGS:
        st->flags = static_cast<uint32_t>(*value);
        break;
    case CTL_SET_DISCARD:
        set_flag_bits(st, ILLEGAL_DISCARD | NON_ID_DISCARD, *value);
        break;
    case CTL_SET_TRANSLITERATE:
        set_flag_bits(st, NON_ID_TRANSLITERATE, *value);
        break;
    case CTL_GET_AUX_STATUS:
        *value = st->aux_status;
        return 0;
    default:
        errno = ENOTSUP;
        return -1;
    }
    generic_iconv_plan_of(st);
    return 0;
}

// Converts one whole string with a conversion of its own: open, convert, flush, close.
// After an illegal or truncated sequence the output is still flushed, so it ends in the
// initial shift state; after E2BIG there is no room to flush into.
GI_EXPORT size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                               int flags) {
    void *cd = _icv_open_attr(flags & ICONVSTR_FLAGS, nullptr);
    if (cd == ICV_OPEN_FAILED)
        return ICV_SIZE_FAILED;
    generic_iconv_state *st = state_of(cd);
    st->via_iconvstr = 1;

    char *in = inarray;
    char *out = outarray;
    size_t result = _icv_iconv(cd, &in, inlen, &out, outlen);
    const int err = st->_errno;
    if (err == 0) {
        if (_icv_iconv(cd, nullptr, inlen, &out, outlen) == ICV_SIZE_FAILED)
            result = ICV_SIZE_FAILED;
    } else if (err == EILSEQ || err == EINVAL) {
        _icv_iconv(cd, nullptr, inlen, &out, outlen);
        errno = err;
    }
    const int saved_errno = errno;
    _icv_close(cd);
    errno = saved_errno;
    return result;
}

} // extern "C"
