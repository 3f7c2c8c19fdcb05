/*
 * The icv framework: finds the conversion module for a pair of encodings, loads it and
 * hands every call to the module's entry points. Results and errno come back exactly as the
 * module produced them; the framework adds a message of its own only when it cannot find,
 * load or open a module (icv_last_error).
 *
 * Modules are shared objects named FROM%TO.so in the module directory: the value of the
 * environment variable ICV_MODULE_DIR when it is set and not empty (not in a setuid, setgid
 * or setcap program, which ignores it), else the directory the build puts modules in (for a
 * library used from its build tree), else icv/modules beside the installed library.
 */
#ifndef ICV_ICV_H
#define ICV_ICV_H

#include <stddef.h>

#include "icv_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ICV_API __attribute__((visibility("default")))
#else
#define ICV_API
#endif

/* The failure result of icv_convert and icv_convert_string. */
#define ICV_FAILED ((size_t)-1)

/* One open conversion. */
typedef struct icv_conv icv_conv;

/* Opens a conversion from `from` to `to`. Encoding names match case-insensitively, with the
 * usual aliases (UTF8 for UTF-8; ISO-2022-KR, ISO2022KR, CSISO2022KR for ISO2022-KR).
 * With `flags` 0 the module is opened with _icv_open, otherwise with _icv_open_attr and
 * this flag word (SKIP_NUL, ILLEGAL_DISCARD, ... from icv_interface.h).
 * Returns NULL on failure with errno set:
 *   EINVAL  no module for the pair in the module directory (or the directory is unreadable),
 *   ELIBBAD the module does not load, lacks an entry point or has another _lib_version,
 *   other   the module's own open failed and left this errno.
 * icv_last_error() then describes the failure. */
ICV_API icv_conv *icv_open(const char *to, const char *from, unsigned flags);

/* Calls the module's _icv_iconv and returns its result and errno unchanged. A null
 * `inbuf` (or *inbuf) asks the module to flush: write what it holds back and return the
 * output to its initial shift state. A null cd fails with EBADF. */
ICV_API size_t icv_convert(icv_conv *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                           size_t *outbytesleft);

/* Calls the module's _icv_iconvctl (requests CTL_GET_FLAGS ... in icv_interface.h); `arg`
 * points to an int. Returns 0 or -1 with the module's errno; a null cd fails with EBADF,
 * and the modules of this project fail a null `arg` with EINVAL. */
ICV_API int icv_ctl(icv_conv *cd, int request, void *arg);

/* Closes the conversion and unloads its module. Returns 0, or -1 with EBADF for a null cd;
 * errno is otherwise as the module's _icv_close left it. */
ICV_API int icv_close(icv_conv *cd);

/* Converts one complete string with the module's _icv_iconvstr: *inlen bytes from `in`
 * into the `*outlen` bytes at `out`; afterwards *inlen holds the input bytes not converted
 * and *outlen the output bytes still free. Fails like icv_open when the module cannot be
 * used; otherwise returns the module's result with its errno. */
ICV_API size_t icv_convert_string(const char *to, const char *from, const char *in, size_t *inlen,
                                  char *out, size_t *outlen, unsigned flags);

/* Calls `each` with the encoding names of every module in the module directory, in the
 * order of their file names, until it returns nonzero. Returns that value, 0 after the last
 * module, or -1 with errno set when the directory cannot be read. */
ICV_API int icv_list_pairs(int (*each)(const char *from, const char *to, void *context),
                           void *context);

/* The module directory in effect now (see the top of this header). The string stays valid
 * until the next call of icv_module_dir in this thread. */
ICV_API const char *icv_module_dir(void);

/* What the last failed icv_open, icv_convert_string or icv_list_pairs of this thread went
 * wrong on; "" when none has failed. Conversion errors are reported by errno alone. */
ICV_API const char *icv_last_error(void);

/* The library's version, "MAJOR.MINOR.PATCH". */
ICV_API const char *icv_version(void);

#ifdef __cplusplus
}
#endif

#endif
