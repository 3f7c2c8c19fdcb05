// Which conversion converts FROM to TO: the module of the pair when there is one, else two
// conversions joined through UTF-8, each a module of ours or the platform's iconv(3).
#pragma once

#include "icvconv/conversion.h"

#include <memory>
#include <string>

namespace icvconv {

// With `count_replaced`, the conversion counts the characters it replaces for want of a
// code. Throws Failure (exit_trouble) when nothing converts the pair or a module is
// unusable.
std::unique_ptr<Conversion> open_conversion(const std::string &to, const std::string &from,
                                            unsigned flags, bool count_replaced);

} // namespace icvconv
