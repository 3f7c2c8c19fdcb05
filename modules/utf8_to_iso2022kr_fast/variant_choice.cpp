// The choice between the builds of the fast path's loops: made once, from the CPU's
// features and the environment, so that a call costs no more than a load of the choice.
#include "modules/utf8_to_iso2022kr_fast.h"

#include <cstdlib>
#include <cstring>

namespace utf8_to_iso2022kr_fast {
namespace {

struct built_variant {
    variant v;
    bool (*runs)();
};

bool runs_everywhere() {
    return true;
}

#if ICV_FAST_PATH_AVX2
// Bits that the runtime sets when the module is loaded.
bool runs_avx2() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
}
#endif

// The variants this build holds, the fastest first.
const built_variant VARIANTS[] = {
#if ICV_FAST_PATH_AVX2
    {{"avx2", &avx2::convert}, &runs_avx2},
#endif
#if ICV_FAST_PATH_SSE2
    {{"sse2", &sse2::convert}, &runs_everywhere},
#endif
    {{"scalar", &scalar::convert}, &runs_everywhere},
};

} // namespace

const variant &variant_for(const char *name) {
    const variant *fastest = nullptr;
    for (const built_variant &b : VARIANTS) {
        if (!b.runs())
            continue;
        if (fastest == nullptr)
            fastest = &b.v;
        if (name != nullptr && std::strcmp(name, b.v.name) == 0)
            return b.v;
    }
    // The scalar variant runs everywhere.
    return *fastest;
}

const variant &chosen_variant() {
    static const variant &chosen = variant_for(std::getenv("ICV_FAST_PATH_VARIANT"));
    return chosen;
}

size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    return chosen_variant().convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace utf8_to_iso2022kr_fast
