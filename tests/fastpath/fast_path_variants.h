// The variants of the fast paths that the build holds, and which of them this CPU
// runs, for the tests that ctest runs once per variant (ICV_FAST_PATH_VARIANT).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace fast_path_variants {

// The variants the build holds, fastest last (ICV_TEST_FAST_PATH_VARIANTS, comma-separated).
inline std::vector<std::string> built() {
    std::vector<std::string> names;
    std::string all = ICV_TEST_FAST_PATH_VARIANTS;
    for (size_t from = 0; from <= all.size();) {
        const size_t comma = std::min(all.find(',', from), all.size());
        names.push_back(all.substr(from, comma - from));
        from = comma + 1;
    }
    return names;
}

// Whether this CPU runs the variant name.
inline bool runs_here(const std::string &name) {
#if defined(__x86_64__)
    if (name == "avx2")
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
#endif
    return true;
}

} // namespace fast_path_variants
