// The names under which the bridge registers with glibc, each standing for a set of the
// engine's behaviour flags. Never one of glibc's own names: a module registered under a
// name glibc has would replace glibc's converter for every program that sees it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace icv_gconv {

struct name_flags {
    const char *name; // as glibc spells it in a step: upper case, ending in "//"
    uint32_t flags;
};

extern const name_flags NAMES[];
extern const size_t NAME_COUNT;

// The entry for a step's name, or null.
const name_flags *find_name(const char *step_name);

} // namespace icv_gconv
