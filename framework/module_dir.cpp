#include "framework/module_dir.h"

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace icv {
namespace {

bool same_directory(const std::string &a, const char *b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The directory of the file this function was loaded from, or "" when the loader cannot
// tell.
std::string own_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&own_directory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

} // namespace

std::string module_directory() {
    // Not in a setuid, setgid or setcap program: its user must not choose the code it loads.
    if (const char *env = secure_getenv("ICV_MODULE_DIR"); env != nullptr && *env != '\0')
        return env;
    const std::string library_dir = own_directory();
    if (library_dir.empty())
        return ICV_INSTALL_MODULE_DIR;
    if (same_directory(library_dir, ICV_BUILD_LIBRARY_DIR))
        return ICV_BUILD_MODULE_DIR;
    return library_dir + "/" + ICV_MODULE_DIR_FROM_LIBRARY;
}

} // namespace icv
