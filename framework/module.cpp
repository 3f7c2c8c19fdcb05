/*
 * Turns an encoding pair into a loaded module with its entry points bound. The directory is
 * searched for a file whose name matches the pair, the file is loaded, its interface version is
 * compared, and the functions are then looked up by name. A step that fails throws ModuleError
 * with an errno and a message. Once a Module object holds the dlopen handle, its destructor
 * releases it on the error paths too.
 */
#include "framework/module.h"

#include "framework/encoding_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace icv {
namespace {

std::string quoted(const char *name) {
    return std::string("\"") + name + "\"";
}

std::string pair_description(const char *from, const char *to) {
    return "from " + quoted(from) + " to " + quoted(to);
}

// The file in `directory` whose name spells the pair, compared name by name after
// canonicalisation; several spellings of one pair are resolved by file name order.
std::string find_module_file(const std::string &directory, const char *from, const char *to) {
    const std::string wanted_from = canonical_name(from);
    const std::string wanted_to = canonical_name(to);
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(directory.c_str()), closedir);
    if (!dir) {
        throw ModuleError(EINVAL, "no conversion module " + pair_description(from, to) +
                                      ": cannot read the module directory " + directory + ": " +
                                      std::strerror(errno));
    }
    std::vector<std::string> matches;
    while (const dirent *entry = readdir(dir.get())) {
        const auto pair = parse_module_file_name(entry->d_name);
        // Both sides are canonicalised, so a request from utf8 to ISO-2022-KR matches
        // UTF-8%ISO2022-KR.so as well as a file spelled utf-8%iso2022kr.so.
        if (pair && canonical_name(pair->from) == wanted_from &&
            canonical_name(pair->to) == wanted_to)
            matches.emplace_back(entry->d_name);
    }
    if (matches.empty()) {
        throw ModuleError(EINVAL, "no conversion module " + pair_description(from, to) + " in " +
                                      directory + " (looked for " + module_file_name(from, to) +
                                      ")");
    }
    // Taking the smallest name makes the choice independent of directory order: of UTF-8%X.so and
    // utf8%X.so the first wins, as 'U' sorts before 'u'.
    return directory + "/" + *std::min_element(matches.begin(), matches.end());
}

} // namespace

Module Module::find(const std::string &directory, const char *from, const char *to) {
    // Null has to be ruled out first, because the next check dereferences both pointers and the
    // messages build strings from them.
    if (from == nullptr || to == nullptr)
        throw ModuleError(EINVAL, "no encoding name given for a conversion");
    if (*from == '\0' || *to == '\0')
        throw ModuleError(EINVAL,
                          "empty encoding name in conversion " + pair_description(from, to));
    std::string path = find_module_file(directory, from, to);
    // RTLD_NOW: a module with unresolved symbols fails here with the loader's message
    // instead of crashing in the middle of a conversion.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw ModuleError(ELIBBAD, "cannot load conversion module: " + std::string(dlerror()));
    // From here the handle has an owner, so a throw from the version check or from symbol unloads
    // the module.
    Module module(std::move(path), handle);

    // Compared before the functions are bound, so a module with a different interface version is
    // reported as that and not as lacking an entry point.
    const auto *version = static_cast<const int *>(module.symbol("_lib_version"));
    if (*version != ICV_LIB_VERSION) {
        throw ModuleError(ELIBBAD, "conversion module " + module.path_ + " has interface version " +
                                       std::to_string(*version) + ", this framework uses version " +
                                       std::to_string(ICV_LIB_VERSION));
    }
    module.open = reinterpret_cast<icv_open_fn>(module.symbol("_icv_open"));
    module.open_attr = reinterpret_cast<icv_open_attr_fn>(module.symbol("_icv_open_attr"));
    module.iconv = reinterpret_cast<icv_iconv_fn>(module.symbol("_icv_iconv"));
    module.iconvstr = reinterpret_cast<icv_iconvstr_fn>(module.symbol("_icv_iconvstr"));
    module.iconvctl = reinterpret_cast<icv_iconvctl_fn>(module.symbol("_icv_iconvctl"));
    module.close = reinterpret_cast<icv_close_fn>(module.symbol("_icv_close"));
    return module;
}

void *Module::symbol(const char *name) const {
    // Clears any earlier error. A null result from dlsym does not by itself mean failure, so
    // dlerror decides, and a stale message would be taken for a failed lookup.
    dlerror();
    void *address = dlsym(handle_, name);
    if (const char *error = dlerror()) {
        throw ModuleError(ELIBBAD, "conversion module " + path_ + " lacks the entry point " + name +
                                       ": " + error);
    }
    // The callers dereference or store the address without a check of their own, so null must not
    // get past this point.
    if (address == nullptr) {
        throw ModuleError(ELIBBAD, "conversion module " + path_ + " has a null " + name);
    }
    return address;
}

// The source gives up the handle, so dlclose runs once for it. The source keeps its copies of the
// function pointers, which are valid only while the new owner lives.
Module::Module(Module &&other) noexcept
    : open(other.open), open_attr(other.open_attr), iconv(other.iconv), iconvstr(other.iconvstr),
      iconvctl(other.iconvctl), close(other.close), path_(std::move(other.path_)),
      handle_(other.handle_) {
    other.handle_ = nullptr;
}

Module::~Module() {
    if (handle_ != nullptr) {
        // dlclose may change errno, while callers such as icv_convert_string return to code that
        // still has to read the value the conversion left.
        const int saved = errno;
        dlclose(handle_);
        errno = saved;
    }
}

} // namespace icv
