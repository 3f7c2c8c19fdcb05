// The names under which the bridge registers with glibc: each of our encodings under a name
// of its own, with suffixes that stand for sets of the engine's behaviour flags. Never one of
// glibc's own names: a module registered under a name glibc has would replace glibc's
// converter for every program that sees it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace icv_gconv {

// One of our encodings as glibc names it in a step: the name followed by a suffix and "//".
struct named_encoding {
    const char *name; // upper case, as glibc spells it: "ISO-2022-KR-ICV"
    // The most bytes that one character of the encoding takes, its shift functions included.
    int max_bytes;
};

extern const named_encoding ISO2022KR_NAMES;
extern const named_encoding EUCKR_NAMES;
extern const named_encoding CP949_NAMES;

extern const named_encoding *const ENCODINGS[];
extern const size_t ENCODING_COUNT;

// A suffix of every encoding's name ("" for the name alone), and the flags it stands for.
struct named_behaviour {
    const char *suffix;
    uint32_t flags;
};

extern const named_behaviour BEHAVIOURS[];
extern const size_t BEHAVIOUR_COUNT;

// The behaviour that a step's name gives encoding e (the name, a suffix and "//"), or null
// when the name is none of e's.
const named_behaviour *find_behaviour(const named_encoding &e, const char *step_name);

} // namespace icv_gconv
