// The framework's C API: each call finds or uses a loaded module and passes straight
// through to its entry points.
#include "icv/icv.h"

#include "framework/encoding_names.h"
#include "framework/module.h"
#include "framework/module_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <new>
#include <vector>

// The module member keeps the code behind cd loaded for as long as the handle exists; destroying
// the handle unloads it.
struct icv_conv {
    icv::Module module;
    void *cd;
};

namespace {

// Kept per thread, so a failure in one thread does not disturb the pointer that icv_last_error
// gave another. A successful call does not clear it.
thread_local std::string last_error;
thread_local std::string module_dir_result;

void *const open_failed = reinterpret_cast<void *>(-1);

// Records a failure for icv_last_error and leaves its errno.
void fail(int error_code, const std::string &message) {
    // Copying the message can itself run out of memory. The exception must not cross the C
    // interface, so the text is dropped and the errno is still reported.
    try {
        last_error = message;
    } catch (const std::bad_alloc &) {
        last_error.clear();
    }
    errno = error_code;
}

void fail(const icv::ModuleError &e) {
    fail(e.error_code(), e.what());
}

} // namespace

extern "C" {

icv_conv *icv_open(const char *to, const char *from, unsigned flags) {
    try {
        icv::Module module = icv::Module::find(icv::module_directory(), from, to);
        void *cd =
            flags != 0 ? module.open_attr(static_cast<int>(flags), nullptr) : module.open(nullptr);
        if (cd == open_failed) {
            // Taken before the message is built, because the allocations and calls in between may
            // change errno.
            const int error_code = errno;
            fail(error_code, "conversion module " + module.path() +
                                 " could not open a conversion: " + std::strerror(error_code));
            // Leaving the scope unloads the module; its destructor restores errno, so the caller
            // still sees the value that fail set.
            return nullptr;
        }
        return new icv_conv{std::move(module), cd};
    } catch (const icv::ModuleError &e) {
        fail(e);
    } catch (const std::bad_alloc &) {
        fail(ENOMEM, "out of memory");
    }
    return nullptr;
}

size_t icv_convert(icv_conv *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                   size_t *outbytesleft) {
    if (cd == nullptr) {
        errno = EBADF;
        return ICV_FAILED;
    }
    return cd->module.iconv(cd->cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

int icv_ctl(icv_conv *cd, int request, void *arg) {
    if (cd == nullptr) {
        errno = EBADF;
        return -1;
    }
    return cd->module.iconvctl(cd->cd, request, arg);
}

int icv_close(icv_conv *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return -1;
    }
    // The order matters: the module's close has to run while its code is still loaded, and the
    // delete then destroys the Module, which calls dlclose.
    cd->module.close(cd->cd);
    delete cd;
    return 0;
}

size_t icv_convert_string(const char *to, const char *from, const char *in, size_t *inlen,
                          char *out, size_t *outlen, unsigned flags) {
    try {
        // The module is searched for and loaded on each call and released on return, so converting
        // many strings is cheaper through one icv_open handle.
        const icv::Module module = icv::Module::find(icv::module_directory(), from, to);
        // The module interface takes a mutable pointer but only reads the input.
        return module.iconvstr(const_cast<char *>(in), inlen, out, outlen, static_cast<int>(flags));
    } catch (const icv::ModuleError &e) {
        fail(e);
    } catch (const std::bad_alloc &) {
        fail(ENOMEM, "out of memory");
    }
    return ICV_FAILED;
}

int icv_list_pairs(int (*each)(const char *from, const char *to, void *context), void *context) {
    try {
        const std::string directory = icv::module_directory();
        const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(directory.c_str()), closedir);
        if (!dir) {
            const int error_code = errno;
            fail(error_code, "cannot read the module directory " + directory + ": " +
                                 std::strerror(error_code));
            return -1;
        }
        // Collected and sorted before the first callback, since readdir returns entries in no
        // particular order.
        std::vector<std::string> names;
        while (const dirent *entry = readdir(dir.get())) {
            if (icv::parse_module_file_name(entry->d_name))
                names.emplace_back(entry->d_name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            // The two strings live only for this iteration, so the callback has to copy what it
            // wants to keep. A nonzero return ends the listing and becomes the result.
            const auto pair = icv::parse_module_file_name(name);
            if (const int stop = each(pair->from.c_str(), pair->to.c_str(), context))
                return stop;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        fail(ENOMEM, "out of memory");
    }
    return -1;
}

// The copy per thread lets the returned pointer outlive the call; the next call in the same thread
// may invalidate it. When memory runs out the result is an empty string, not null.
const char *icv_module_dir(void) {
    try {
        module_dir_result = icv::module_directory();
    } catch (const std::bad_alloc &) {
        module_dir_result.clear();
    }
    return module_dir_result.c_str();
}

const char *icv_last_error(void) {
    return last_error.c_str();
}

const char *icv_version(void) {
    return ICV_VERSION;
}

} // extern "C"
