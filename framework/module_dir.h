// Where conversion modules are looked for.
#pragma once

#include <string>

namespace icv {

// ICV_MODULE_DIR when set and not empty (not in a setuid, setgid or setcap program); the
// build tree's module directory when this library is the one in the build tree; otherwise
// the module directory of the installation that this library belongs to, found relative to
// the library's own file.
std::string module_directory();

} // namespace icv
