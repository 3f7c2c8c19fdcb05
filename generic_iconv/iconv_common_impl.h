// The entry points every conversion module shares. A module's own source defines only
// icv_module, which binds its pair of encodings and its fast path.
#pragma once

#include "generic_iconv/generic_iconv.h"

extern "C" {
GI_EXPORT extern const int _lib_version;
GI_EXPORT void *_icv_open(const char *unused);
GI_EXPORT void *_icv_open_attr(int flags, void *unused);
GI_EXPORT size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                            size_t *outbytesleft);
GI_EXPORT int _icv_iconvctl(void *cd, int request, void *arg);
GI_EXPORT size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                               int flags);
GI_EXPORT void _icv_close(void *cd);
}

// What a module binds: its pair of encodings; its fast path, or null for the engine alone;
// and its direct converter, or null. A direct converter takes a source inc straight to a
// target inc (direct_conv_fn's contract), for a pair whose encodings share a character set,
// so that its characters go from code to code without their Unicode values. A fast path is a
// module's own conversion call for its pair (the calls of _icv_iconv, with _generic_iconv's
// contract): loops that know both encodings convert the common characters straight from input to
// output, and every other character goes to the engine within the same call, so that the result is
// the engine's to the byte. Each module's source defines icv_module; the shared entry points open
// and convert through it.
struct icv_module_def {
    const encoding_desc *from;
    const encoding_desc *to;
    size_t (*convert)(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft);
    direct_conv_fn direct;
};
extern const icv_module_def icv_module;

// Allocates a zero-filled state, binds the module's two encodings and its direct converter
// and opens the engine. Returns the state, or the all-ones pointer with errno = ENOMEM.
void *icv_open_pair(const icv_module_def &module);

inline void *const ICV_OPEN_FAILED = reinterpret_cast<void *>(-1);
inline constexpr size_t ICV_SIZE_FAILED = static_cast<size_t>(-1);
