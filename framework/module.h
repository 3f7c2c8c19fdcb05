// A loaded conversion module and the search that finds it.
#pragma once

#include "icv/icv_interface.h"

#include <stdexcept>
#include <string>

namespace icv {

// A failure to find, load or open a module: the errno to report and a message that names
// what was looked for.
class ModuleError : public std::runtime_error {
  public:
    ModuleError(int error_code, const std::string &message)
        : std::runtime_error(message), error_code_(error_code) {}
    int error_code() const { return error_code_; }

  private:
    int error_code_;
};

// One dlopen of a module with its six entry points bound. Unloads the module when
// destroyed, keeping errno as the module left it.
class Module {
  public:
    // Loads the module for the pair from the directory; throws ModuleError.
    static Module find(const std::string &directory, const char *from, const char *to);

    Module(Module &&other) noexcept;
    Module &operator=(Module &&) = delete;
    Module(const Module &) = delete;
    ~Module();

    const std::string &path() const { return path_; }

    icv_open_fn open = nullptr;
    icv_open_attr_fn open_attr = nullptr;
    icv_iconv_fn iconv = nullptr;
    icv_iconvstr_fn iconvstr = nullptr;
    icv_iconvctl_fn iconvctl = nullptr;
    icv_close_fn close = nullptr;

  private:
    Module(std::string path, void *handle) : path_(std::move(path)), handle_(handle) {}
    void *symbol(const char *name) const;

    std::string path_;
    void *handle_;
};

} // namespace icv
