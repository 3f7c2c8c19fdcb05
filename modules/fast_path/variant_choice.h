// The choice between the builds of a fast path's loops (variant.h): made once per process,
// from the CPU's features and the environment (ICV_FAST_PATH_VARIANT names one for tests),
// so that a call costs no more than a load of the choice. Each fast path lists the entries
// its build holds with FAST_PATH_BUILT_VARIANTS and asks variant_for and chosen_of.
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace fast_path {

using convert_fn = size_t (*)(generic_iconv_state *, char **, size_t *, char **, size_t *);

// A build of a fast path's loops: "scalar", "sse2" or "avx2", and its entry.
struct variant {
    const char *name;
    convert_fn convert;
};

// Whether this CPU runs v: every CPU that the build is for runs the scalar and SSE2 builds.
inline bool runs_here(const variant &v) {
#if defined(__x86_64__)
    if (std::strcmp(v.name, "avx2") == 0)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
#endif
    return v.convert != nullptr;
}

// Of built (the fastest first, the scalar build last), the variant that name asks for where
// this CPU runs it; else (name null, unknown or not runnable here) the fastest that it runs.
template <size_t N> const variant &variant_for(const variant (&built)[N], const char *name) {
    const variant *fastest = nullptr;
    for (const variant &v : built) {
        if (!runs_here(v))
            continue;
        if (fastest == nullptr)
            fastest = &v;
        if (name != nullptr && std::strcmp(name, v.name) == 0)
            return v;
    }
    // The scalar variant runs everywhere.
    return *fastest;
}

// The variant that the environment asks for, or null.
inline const char *asked_variant() {
    return std::getenv("ICV_FAST_PATH_VARIANT");
}

} // namespace fast_path

// The builds that the build system made (ICV_FAST_PATH_SSE2 and ICV_FAST_PATH_AVX2, 1 where
// it built them) of the fast path whose variants' entries are ns::avx2::convert,
// ns::sse2::convert and ns::scalar::convert: the initialiser of an array of variant, the
// fastest first.
#if defined(ICV_FAST_PATH_AVX2) && ICV_FAST_PATH_AVX2
#define FAST_PATH_AVX2_VARIANT(ns) {"avx2", &ns::avx2::convert},
#else
#define FAST_PATH_AVX2_VARIANT(ns)
#endif
#if defined(ICV_FAST_PATH_SSE2) && ICV_FAST_PATH_SSE2
#define FAST_PATH_SSE2_VARIANT(ns) {"sse2", &ns::sse2::convert},
#else
#define FAST_PATH_SSE2_VARIANT(ns)
#endif
#define FAST_PATH_BUILT_VARIANTS(ns)                                                               \
    { FAST_PATH_AVX2_VARIANT(ns) FAST_PATH_SSE2_VARIANT(ns){"scalar", &ns::scalar::convert}, }

// Declares, in the namespace where it stands, a fast path's entry (convert: _generic_iconv's
// contract, through the chosen variant), the choice (variant_for the name; chosen_variant,
// variant_for the environment's, asked once) and the entry of each variant, in a namespace
// of its own (the build holds scalar's everywhere and the others on x86-64).
#define FAST_PATH_ENTRY_POINTS                                                                     \
    size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,      \
                   size_t *outbytesleft);                                                          \
    const fast_path::variant &variant_for(const char *name);                                       \
    const fast_path::variant &chosen_variant();                                                    \
    namespace scalar {                                                                             \
    size_t convert(generic_iconv_state *, char **, size_t *, char **, size_t *);                   \
    }                                                                                              \
    namespace sse2 {                                                                               \
    size_t convert(generic_iconv_state *, char **, size_t *, char **, size_t *);                   \
    }                                                                                              \
    namespace avx2 {                                                                               \
    size_t convert(generic_iconv_state *, char **, size_t *, char **, size_t *);                   \
    }

// Defines what FAST_PATH_ENTRY_POINTS declares, but the variants' entries, in the namespace
// ns where it stands.
#define FAST_PATH_CHOICE(ns)                                                                       \
    namespace {                                                                                    \
    const fast_path::variant VARIANTS[] = FAST_PATH_BUILT_VARIANTS(ns);                            \
    }                                                                                              \
    const fast_path::variant &variant_for(const char *name) {                                      \
        return fast_path::variant_for(VARIANTS, name);                                             \
    }                                                                                              \
    const fast_path::variant &chosen_variant() {                                                   \
        static const fast_path::variant &chosen = variant_for(fast_path::asked_variant());         \
        return chosen;                                                                             \
    }                                                                                              \
    size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,      \
                   size_t *outbytesleft) {                                                         \
        return chosen_variant().convert(st, inbuf, inbytesleft, outbuf, outbytesleft);             \
    }
