// Encoding names as callers write them and as module file names spell them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace icv {

// The name an encoding goes by in module file names: the alias group's own name for a known
// alias (UTF8 -> UTF-8, CSISO2022KR -> ISO2022-KR, EUCKR -> EUC-KR, UHC -> CP949), any other
// name in upper case.
std::string canonical_name(std::string_view name);

struct ModulePair {
    std::string from;
    std::string to;
};

// The pair that a module file name FROM%TO.so stands for; nothing for any other name.
std::optional<ModulePair> parse_module_file_name(std::string_view file_name);

// The file name of the module converting `from` to `to`, in canonical spelling.
std::string module_file_name(std::string_view from, std::string_view to);

} // namespace icv
