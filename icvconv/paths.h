// File names: their parts, where symbolic links lead, and whether two name one file.
#pragma once

#include <string>
#include <sys/stat.h>

namespace icvconv {

// "." for a name without a slash.
std::string directory_of(const std::string &path);
std::string file_name_of(const std::string &path);

struct LinkEnd {
    // The name the links end at; it need not exist.
    std::string path;
    // The links pass through /proc, whose links name open files rather than paths (the
    // target of /dev/stdout may be a pipe or a deleted file).
    bool through_proc = false;
};

// Follows the symbolic links that `path` names, one after the other; throws Failure
// naming `name` on a loop or an unreadable link.
LinkEnd follow_links(const std::string &name, const std::string &path);

// Whether the two are the same file.
inline bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace icvconv
