/*
 * Reduces encoding names to one canonical spelling and maps a pair of them to a module file name
 * and back. Building a file name sends both names through the alias table, while parsing only
 * splits and returns the parts as spelled. Both directions share the suffix and separator
 * constants.
 */
#include "framework/encoding_names.h"

#include <algorithm>
#include <array>

namespace icv {
namespace {

struct Alias {
    std::string_view alias;
    std::string_view name;
};

// Compared after upper-casing, so each spelling is listed once.
constexpr std::array aliases{
    Alias{"UTF8", "UTF-8"},
    Alias{"UTF-8", "UTF-8"},
    Alias{"ISO-2022-KR", "ISO2022-KR"},
    Alias{"ISO2022KR", "ISO2022-KR"},
    Alias{"CSISO2022KR", "ISO2022-KR"},
    Alias{"ISO2022-KR", "ISO2022-KR"},
    Alias{"EUC-KR", "EUC-KR"},
    Alias{"EUCKR", "EUC-KR"},
    Alias{"CSEUCKR", "EUC-KR"},
    Alias{"CP949", "CP949"},
    Alias{"UHC", "CP949"},
    Alias{"WINDOWS-949", "CP949"},
};

constexpr std::string_view module_suffix = ".so";
constexpr char pair_separator = '%';

// Independent of the locale; bytes outside a to z pass unchanged.
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string canonical_name(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
    for (const Alias &a : aliases) {
        // The match is exact, so a table alias holding a lower-case letter would never be found.
        if (upper == a.alias)
            return std::string(a.name);
    }
    return upper;
}

std::optional<ModulePair> parse_module_file_name(std::string_view file_name) {
    if (!file_name.ends_with(module_suffix))
        return std::nullopt;
    // The suffix check above keeps this subtraction from wrapping.
    const std::string_view stem = file_name.substr(0, file_name.size() - module_suffix.size());
    const size_t separator = stem.find(pair_separator);
    // Exactly one separator with text on both sides: A%B.so passes; %B.so, A%.so and A%B%C.so give
    // nothing.
    if (separator == std::string_view::npos || separator == 0 || separator + 1 == stem.size() ||
        stem.find(pair_separator, separator + 1) != std::string_view::npos)
        return std::nullopt;
    return ModulePair{std::string(stem.substr(0, separator)),
                      std::string(stem.substr(separator + 1))};
}

std::string module_file_name(std::string_view from, std::string_view to) {
    // For example, euckr and utf8 give EUC-KR%UTF-8.so.
    return canonical_name(from) + pair_separator + canonical_name(to) + std::string(module_suffix);
}

} // namespace icv
