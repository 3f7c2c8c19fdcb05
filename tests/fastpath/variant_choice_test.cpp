// The choice between the forward fast path's variants: by name where the CPU runs it, else
// the fastest that it runs, and through the environment for the whole process; the reverse
// fast path's, made the same way.
#include "fastpath/fast_path_variants.h"
#include "modules/iso2022kr_to_utf8_fast.h"
#include "modules/utf8_to_iso2022kr_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using utf8_to_iso2022kr_fast::variant_for;

// The last name that runs here wins, so the result is the fastest only while built() lists the
// variants from slowest to fastest. It is empty when none of them runs.
std::string fastest_that_runs() {
    std::string fastest;
    for (const std::string &name : fast_path_variants::built())
        if (fast_path_variants::runs_here(name))
            fastest = name;
    return fastest;
}

TEST(FastPathVariant, EachBuiltVariantThatRunsIsChosenByItsNameAndHasItsOwnEntry) {
    std::vector<utf8_to_iso2022kr_fast::convert_fn> entries;
    for (const std::string &name : fast_path_variants::built()) {
        SCOPED_TRACE(name);
        const auto &v = variant_for(name.c_str());
        // A variant that is built but that this CPU lacks must fall back to the fastest one, not
        // to an entry that would stop on an unknown instruction.
        EXPECT_EQ(v.name, fast_path_variants::runs_here(name) ? name : fastest_that_runs());
        // A fallback is left out, as it shares its entry with the fastest variant and would be
        // counted as a duplicate.
        if (v.name == name) {
            EXPECT_EQ(std::count(entries.begin(), entries.end(), v.convert), 0);
            entries.push_back(v.convert);
        }
    }
    EXPECT_STREQ(variant_for("scalar").name, "scalar");
}

TEST(FastPathVariant, NoNameAnUnknownOneOrOneNotBuiltGivesTheFastestThatRuns) {
    const std::string fastest = fastest_that_runs();
    EXPECT_EQ(variant_for(nullptr).name, fastest);
    // Names match only when spelled exactly: another case, a mere prefix or a trailing space
    // counts as unknown.
    for (const char *name : {"", "AVX2", "avx", "neon", "sse2 ", "avx512"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(variant_for(name).name, fastest);
    }
    const auto built = fast_path_variants::built();
    for (const char *name : {"sse2", "avx2"}) {
        if (std::find(built.begin(), built.end(), name) == built.end()) {
            EXPECT_EQ(variant_for(name).name, fastest) << name;
        }
    }
}

TEST(FastPathVariant, TheEnvironmentChoosesTheVariantForTheProcess) {
    const char *asked = std::getenv("ICV_FAST_PATH_VARIANT");
    const auto &chosen = utf8_to_iso2022kr_fast::chosen_variant();
    // Compares addresses, so both calls must hand out the same lasting object and not equal
    // copies.
    EXPECT_EQ(&chosen, &variant_for(asked));
    // A process that asks for a variant which cannot run here fails, so the tests never pass on
    // another variant than the one named.
    if (asked != nullptr) {
        EXPECT_STREQ(chosen.name, asked);
    }
    // Chosen once: the same for every later call.
    EXPECT_EQ(&utf8_to_iso2022kr_fast::chosen_variant(), &chosen);
}

TEST(FastPathVariant, TheReversePathTakesTheSameVariantFromTheEnvironment) {
    const char *asked = std::getenv("ICV_FAST_PATH_VARIANT");
    const auto &chosen = iso2022kr_to_utf8_fast::chosen_variant();
    EXPECT_EQ(&chosen, &iso2022kr_to_utf8_fast::variant_for(asked));
    EXPECT_STREQ(chosen.name, utf8_to_iso2022kr_fast::chosen_variant().name);
    for (const std::string &name : fast_path_variants::built()) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(iso2022kr_to_utf8_fast::variant_for(name.c_str()).name,
                     variant_for(name.c_str()).name);
    }
    // Each variant its own entry.
    if (fastest_that_runs() != "scalar") {
        // Where scalar is itself the fastest, both calls give the same entry, hence the condition.
        EXPECT_NE(iso2022kr_to_utf8_fast::variant_for("scalar").convert,
                  iso2022kr_to_utf8_fast::variant_for(nullptr).convert);
    }
}

} // namespace
