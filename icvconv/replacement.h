// The new content of a regular file, written aside and put in the file's place in one step
// only when it is complete; until then the file keeps its old content, and no temporary
// file outlives the process.
#pragma once

#include <string>
#include <sys/stat.h>

namespace icvconv {

// Whether temporary files are made without a name (O_TMPFILE) where the file system can:
// builds that test the way taken where it cannot say no.
#ifdef ICVCONV_NAMED_TEMPORARY_ONLY
inline constexpr bool try_unnamed_files = false;
#else
inline constexpr bool try_unnamed_files = true;
#endif

class Replacement {
  public:
    // A file that will take the place of `path` (its directory must exist; the file need
    // not). `existing` is the file replaced, whose mode and owner the new one keeps (see
    // keeps_owner()), or null for a new file. `name` is how messages call the output.
    Replacement(const std::string &name, const std::string &path, const struct stat *existing);
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;
    // Discards the new content unless commit() has put it in place.
    ~Replacement();

    int fd() const { return fd_; }

    // False when the user may not give the new file the old one's owner and group: it
    // would take the file from its owner, and must not be committed.
    bool keeps_owner() const { return keeps_owner_; }

    // Puts the new content in the file's place; throws Failure naming the output.
    void commit();

  private:
    void discard();
    void link_in_place();
    void rename_in_place();

    std::string name_;
    std::string base_;
    int dir_fd_ = -1;
    int fd_ = -1;
    // The name of the temporary file, where the file system cannot make it without one.
    std::string temporary_;
    bool replaces_ = false;
    bool keeps_owner_ = true;
};

} // namespace icvconv
