#include "icvconv/opening.h"

#include "framework/encoding_names.h"
#include "icvconv/failure.h"
#include "icvconv/pipeline.h"
#include "icvconv/platform.h"

#include <cerrno>

namespace icvconv {
namespace {

const std::string utf8 = "UTF-8";

// The module of the pair, or null when the module directory has none (errno EINVAL);
// throws for a module that is there but cannot be used.
std::unique_ptr<Conversion> open_module(const std::string &to, const std::string &from,
                                        unsigned flags, bool count_replaced) {
    icv_conv *cd = icv_open(to.c_str(), from.c_str(), flags);
    if (cd == nullptr) {
        if (errno == EINVAL)
            return nullptr;
        throw Failure(exit_trouble, icv_last_error());
    }
    return std::make_unique<ModuleConversion>(
        cd, count_replaced ? std::make_unique<ReplacedCharacters>(to, from, flags) : nullptr);
}

// One side of the way through UTF-8: a module of ours, else the platform's; null when the
// platform knows neither name.
std::unique_ptr<Conversion> open_side(const std::string &to, const std::string &from,
                                      unsigned flags, bool count_replaced) {
    if (auto module = open_module(to, from, flags, count_replaced))
        return module;
    if (!platform_knows(to == utf8 ? from : to))
        return nullptr;
    return std::make_unique<PlatformConversion>(to, from, flags);
}

} // namespace

std::unique_ptr<Conversion> open_conversion(const std::string &to, const std::string &from,
                                            unsigned flags, bool count_replaced) {
    if (auto module = open_module(to, from, flags, count_replaced))
        return module;
    const std::string no_module = icv_last_error();
    const bool from_utf8 = icv::canonical_name(from) == utf8;
    const bool to_utf8 = icv::canonical_name(to) == utf8;
    std::unique_ptr<Conversion> first =
        from_utf8 ? nullptr : open_side(utf8, from, flags, count_replaced);
    std::unique_ptr<Conversion> second =
        to_utf8 ? nullptr : open_side(to, utf8, flags, count_replaced);
    const auto unknown = [&](const std::string &name) {
        return Failure(exit_trouble, no_module + "; nor does the platform's iconv(3) convert \"" +
                                         name + "\" to and from UTF-8");
    };
    if (!from_utf8 && !first)
        throw unknown(from);
    if (!to_utf8 && !second)
        throw unknown(to);
    if (!first && !second)
        return std::make_unique<PlatformConversion>(utf8, utf8, flags);
    if (!first)
        return second;
    if (!second)
        return first;
    return std::make_unique<Pipeline>(std::move(first), std::move(second));
}

} // namespace icvconv
