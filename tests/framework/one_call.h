// The reference the icvconv tests compare against: a whole input converted through the
// framework's C API in one call, followed by the flush.
#pragma once

#include "icv/icv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace icv_test {

// from and to are encoding names; the modules are looked up in module_dir. Conversion
// failures are test failures.
inline std::string one_call(const std::string &from, const std::string &to, std::string input,
                            unsigned flags, const char *module_dir) {
    setenv("ICV_MODULE_DIR", module_dir, 1);
    icv_conv *cd = icv_open(to.c_str(), from.c_str(), flags);
    EXPECT_NE(cd, nullptr) << icv_last_error();
    if (cd == nullptr)
        return {};
    std::string out(input.size() * 8 + 64, '\0');
    char *in = input.data();
    size_t inleft = input.size();
    char *o = out.data();
    size_t outleft = out.size();
    EXPECT_NE(icv_convert(cd, &in, &inleft, &o, &outleft), ICV_FAILED) << std::strerror(errno);
    EXPECT_EQ(inleft, 0u);
    EXPECT_NE(icv_convert(cd, nullptr, nullptr, &o, &outleft), ICV_FAILED);
    icv_close(cd);
    out.resize(out.size() - outleft);
    return out;
}

} // namespace icv_test
