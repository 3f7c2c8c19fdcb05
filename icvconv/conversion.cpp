/*
 * Wraps one module handle, closed with the object, and sums over its convert() calls the
 * unrepresentable input that each success returns.
 */
#include "icvconv/conversion.h"

#include <cerrno>
#include <utility>

namespace icvconv {

ModuleConversion::ModuleConversion(icv_conv *cd, std::unique_ptr<ReplacedCharacters> replaced)
    : cd_(cd), replaced_(std::move(replaced)) {}

ModuleConversion::~ModuleConversion() {
    icv_close(cd_);
}

size_t ModuleConversion::convert(char **in, size_t *in_left, char **out, size_t *out_left) {
    char *const start = *in;
    errno = 0;
    const size_t result = icv_convert(cd_, in, in_left, out, out_left);
    const int error = errno;
    const auto consumed = static_cast<size_t>(*in - start);
    // A failure that consumed nothing lost no count, so the sum stays exact.
    if (result != ICV_FAILED)
        unrepresentable_ += result;
    else if (consumed > 0)
        exact_ = false;
    // A success returning 0 replaced nothing, so the recount is skipped.
    if (replaced_ && (result == ICV_FAILED ? consumed > 0 : result > 0))
        replaced_->count(start, consumed);
    // Callers tell E2BIG from EINVAL by errno, which count() may have changed.
    errno = error;
    return result;
}

size_t ModuleConversion::flush(char **out, size_t *out_left) {
    errno = 0;
    return icv_convert(cd_, nullptr, nullptr, out, out_left);
}

} // namespace icvconv
