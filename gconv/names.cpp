/*
 * Matches a glibc step name against one encoding's name, then against a table of suffixes whose
 * rows carry the engine's flags.
 */
#include "gconv/names.h"

#include "icv/icv_interface.h"

#include <cstring>

namespace icv_gconv {

// ISO-2022-KR: a designator, SO and a pair. EUC-KR and CP949: a pair.
const named_encoding ISO2022KR_NAMES = {"ISO-2022-KR-ICV", 7};
const named_encoding EUCKR_NAMES = {"EUC-KR-ICV", 2};
const named_encoding CP949_NAMES = {"CP949-ICV", 2};

const named_encoding *const ENCODINGS[] = {&ISO2022KR_NAMES, &EUCKR_NAMES, &CP949_NAMES};
const size_t ENCODING_COUNT = sizeof ENCODINGS / sizeof ENCODINGS[0];

// "-REPLACE" needs no NON_ID flag: without one, the plan already writes the target's replacement
// character for unrepresentable characters.
const named_behaviour BEHAVIOURS[] = {
    {"", 0},
    {"-REPLACE", ILLEGAL_REPLACE_CHAR},
    {"-HEX", ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX},
    {"-RESTORE", ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX},
    {"-TRANSLIT", NON_ID_TRANSLITERATE},
};
const size_t BEHAVIOUR_COUNT = sizeof BEHAVIOURS / sizeof BEHAVIOURS[0];

const named_behaviour *find_behaviour(const named_encoding &e, const char *step_name) {
    const size_t len = std::strlen(e.name);
    if (std::strncmp(step_name, e.name, len) != 0)
        return nullptr;
    const char *suffix = step_name + len;
    for (const named_behaviour &b : BEHAVIOURS) {
        const size_t n = std::strlen(b.suffix);
        // Requiring "//" right after the suffix makes the match exact: for "EUC-KR-ICV-HEX//" the
        // empty suffix fails on "-HEX//", so row order doesn't matter.
        if (std::strncmp(suffix, b.suffix, n) == 0 && std::strcmp(suffix + n, "//") == 0)
            return &b;
    }
    return nullptr;
}

} // namespace icv_gconv
