// The entry points every conversion module shares. A module's own source defines only
// _icv_open, which binds its pair of encodings through icv_open_pair.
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

// The conversion calls of _icv_iconv, with _generic_iconv's contract. The shared definition
// is a weak one that hands every call to the generic engine; a module with a faster road
// for its pair of encodings defines its own.
size_t module_convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft);

// Allocates a zero-filled state, binds the two encodings and opens the engine. Returns
// the state, or the all-ones pointer with errno = ENOMEM.
void *icv_open_pair(const encoding_desc *from, const encoding_desc *to);

inline void *const ICV_OPEN_FAILED = reinterpret_cast<void *>(-1);
inline constexpr size_t ICV_SIZE_FAILED = static_cast<size_t>(-1);
