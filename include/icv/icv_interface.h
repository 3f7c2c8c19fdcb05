/*
 * The C interface of a conversion module: the entry points an iconv framework looks up
 * with dlsym, the behaviour flags a caller passes to _icv_open_attr or _icv_iconvctl, and
 * the _icv_iconvctl requests. Valid C and C++; nothing here depends on the engine's types.
 */
#ifndef ICV_INTERFACE_H
#define ICV_INTERFACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Behaviour flags: bits of the 32-bit flag word. Bits not named here are stored and
 * reported back but change nothing. */
enum {
    SKIP_NUL = 0x0001,             /* one-shot string mode: a NUL is consumed, writes nothing */
    ILLEGAL_REPLACE_CHAR = 0x0002, /* illegal input becomes the target's replacement char */
    ILLEGAL_DISCARD = 0x0100,      /* illegal input is skipped */
    ILLEGAL_REPLACE_HEX = 0x0200,  /* illegal input is written as IL--XX escapes */
    ILLEGAL_RESTORE_HEX = 0x0400,  /* IL--XX escapes in the input become the byte XX */
    NON_ID_DISCARD = 0x0800,       /* unrepresentable characters are skipped */
    NON_ID_REPLACE_HEX = 0x1000,   /* unrepresentable characters are written as NI--XX */
    NON_ID_RESTORE_HEX = 0x2000,   /* NI--XX escapes in the input become the byte XX */
    NON_ID_TRANSLITERATE = 0x4000, /* unrepresentable characters go to the plug-in */
    /* Every flag named above; a new one joins it, so that code that must know each flag
     * (the fast path's guard) fails to build until it does. */
    ICV_NAMED_FLAGS = SKIP_NUL | ILLEGAL_REPLACE_CHAR | ILLEGAL_DISCARD | ILLEGAL_REPLACE_HEX |
                      ILLEGAL_RESTORE_HEX | NON_ID_DISCARD | NON_ID_REPLACE_HEX |
                      NON_ID_RESTORE_HEX | NON_ID_TRANSLITERATE
};

/* _icv_iconvctl requests; every other request fails with ENOTSUP. */
enum {
    CTL_GET_FLAGS = 1,
    CTL_GET_DISCARD = 2,
    CTL_GET_TRANSLITERATE = 3,
    CTL_SET_FLAGS = 4,
    CTL_SET_DISCARD = 5,
    CTL_SET_TRANSLITERATE = 6,
    CTL_GET_AUX_STATUS = 7
};

/* Version of this interface, read by the framework from _lib_version. */
enum { ICV_LIB_VERSION = 1 };

/* The entry points every conversion module exports. A conversion descriptor is an opaque
 * pointer; failure of the open functions is the all-ones pointer, failure of the size
 * functions the all-ones size, with errno set. */
typedef void *(*icv_open_fn)(const char *unused);
typedef void *(*icv_open_attr_fn)(int flags, void *unused);
typedef size_t (*icv_iconv_fn)(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                               size_t *outbytesleft);
typedef int (*icv_iconvctl_fn)(void *cd, int request, void *arg);
typedef size_t (*icv_iconvstr_fn)(char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                                  int flags);
typedef void (*icv_close_fn)(void *cd);

#ifdef __cplusplus
}
#endif

#endif
