// The behaviour flags a conversion takes, for the tests that go through their combinations.
#pragma once

#include "icv/icv_interface.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

inline constexpr uint32_t BEHAVIOUR_FLAGS[] = {SKIP_NUL,
                                               ILLEGAL_REPLACE_CHAR,
                                               ILLEGAL_DISCARD,
                                               ILLEGAL_REPLACE_HEX,
                                               ILLEGAL_RESTORE_HEX,
                                               NON_ID_DISCARD,
                                               NON_ID_REPLACE_HEX,
                                               NON_ID_RESTORE_HEX,
                                               NON_ID_TRANSLITERATE};

inline constexpr uint32_t BEHAVIOUR_FLAG_COMBINATIONS = 1u << std::size(BEHAVIOUR_FLAGS);

// The flag word of a combination: bit i of it stands for BEHAVIOUR_FLAGS[i].
inline uint32_t behaviour_flags_of(uint32_t combination) {
    uint32_t flags = 0;
    for (size_t i = 0; i < std::size(BEHAVIOUR_FLAGS); ++i)
        if (combination & (1u << i))
            flags |= BEHAVIOUR_FLAGS[i];
    return flags;
}

static_assert(
    [] {
        uint32_t all = 0;
        for (uint32_t f : BEHAVIOUR_FLAGS)
            all |= f;
        return all;
    }() == ICV_NAMED_FLAGS,
    "the tests go through every named flag");
