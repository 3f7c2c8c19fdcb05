/*
 * Ties each step name to its engine flags in one fixed table, searched in order by exact,
 * case-sensitive comparison.
 */
#include "gconv/names.h"

#include "icv/icv_interface.h"

#include <cstring>

namespace icv_gconv {

const name_flags NAMES[] = {
    {"ISO-2022-KR-ICV//", 0},
    {"ISO-2022-KR-ICV-REPLACE//", ILLEGAL_REPLACE_CHAR},
    {"ISO-2022-KR-ICV-HEX//", ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX},
    {"ISO-2022-KR-ICV-RESTORE//", ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX},
    {"ISO-2022-KR-ICV-TRANSLIT//", NON_ID_TRANSLITERATE},
};
// Computed here because the header declares NAMES without a bound, so sizeof cannot be applied
// elsewhere.
const size_t NAME_COUNT = sizeof NAMES / sizeof NAMES[0];

const name_flags *find_name(const char *step_name) {
    for (const name_flags &n : NAMES)
        if (std::strcmp(n.name, step_name) == 0)
            return &n;
    return nullptr;
}

} // namespace icv_gconv
