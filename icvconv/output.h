// Where the converted text goes: standard output; a named regular file, replaced by a new
// one, or written over in place where a new file cannot take its place, only when the
// conversion succeeds; or anything else a name stands for (a device, a FIFO, a standard
// stream), written in place.
#pragma once

#include "icvconv/replacement.h"
#include "icvconv/staged_write.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace icvconv {

class Output {
  public:
    // Standard output when `path` is empty or "-". A regular file (after symbolic links)
    // that the user may write to is replaced, keeping its mode and owner; it is written
    // over in place instead when it has other links, when its directory takes no new file
    // from the user, or when the user may not give a new file its owner. A new file is
    // created with the mode open(2) gives; anything else is opened and written in place.
    // Throws Failure naming the output and the cause.
    explicit Output(const std::optional<std::string> &path);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Discards a replacement that commit() has not put in place.
    ~Output();

    // Writes all `size` bytes; throws Failure naming the output on error.
    void write(const char *data, size_t size);

    // Makes the output final: the replacement takes the file's place, or the new content
    // is copied over the old.
    void commit();

    const std::string &name() const { return name_; }
    // Whether the output is a file that is left as it was without commit().
    bool replaces() const { return replacement_ != nullptr || staged_ != nullptr; }

  private:
    void open_in_place(int flags);
    void open_file(const std::string &path, const struct stat *existing);

    std::string name_;
    int fd_ = -1;
    bool owns_fd_ = false;
    std::unique_ptr<Replacement> replacement_;
    std::unique_ptr<StagedWrite> staged_;
};

} // namespace icvconv
