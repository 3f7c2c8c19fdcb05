/*
 * Splits names at their last slash as plain text, and uses that to walk a chain of symbolic links
 * one at a time, so that the caller learns the name at its end.
 */
#include "icvconv/paths.h"

#include "icvconv/failure.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace icvconv {

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LinkEnd follow_links(const std::string &name, const std::string &path) {
    // As many links as the kernel follows before it gives up with ELOOP.
    constexpr int max_links = 40;
    LinkEnd end{path};
    // One pass more than max_links, so that what a 40th link leads to is still examined; a 41st
    // link ends in ELOOP.
    for (int links = 0; links <= max_links; ++links) {
        struct stat st {};
        if (lstat(end.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return end;
        if (end.path.starts_with("/proc/")) {
            end.through_proc = true;
            return end;
        }
        std::vector<char> target(static_cast<size_t>(st.st_size) + 2);
        const ssize_t n = readlink(end.path.c_str(), target.data(), target.size());
        if (n < 0)
            throw system_failure(name, errno);
        const std::string text(target.data(), static_cast<size_t>(n));
        // A relative target counts from the link's own directory: /a/b pointing to c gives /a/c.
        end.path = text.starts_with('/') ? text : directory_of(end.path) + "/" + text;
    }
    throw system_failure(name, ELOOP);
}

} // namespace icvconv
