// Every test of a program that ctest runs for a variant of the fast paths that this CPU
// does not run skips: the module would take another variant in its place, already tested.
#include "fastpath/fast_path_variants.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class variant_under_test : public ::testing::Environment {
  public:
    void SetUp() override {
        const char *name = std::getenv("ICV_FAST_PATH_VARIANT");
        if (name != nullptr && !fast_path_variants::runs_here(name))
            GTEST_SKIP() << "this CPU does not run the fast path's " << name << " variant";
    }
};

[[maybe_unused]] ::testing::Environment *const registered =
    ::testing::AddGlobalTestEnvironment(new variant_under_test);

} // namespace
