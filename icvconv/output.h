// Where the converted text goes: standard output, a named regular file that is replaced
// only when the conversion succeeds, or anything else a name stands for (a device, a FIFO,
// a standard stream), written in place.
#pragma once

#include "icvconv/replacement.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace icvconv {

class Output {
  public:
    // Standard output when `path` is empty. A regular file (after symbolic links) is
    // replaced, when the user may write to it, keeping its mode; a new file is created
    // with the mode open(2) gives; anything else is opened and written in place. Throws
    // Failure naming the output and the cause.
    explicit Output(const std::optional<std::string> &path);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Discards a replacement that commit() has not put in place.
    ~Output();

    // Writes all `size` bytes; throws Failure naming the output on error.
    void write(const char *data, size_t size);

    // Makes the output final: the replacement takes the file's place.
    void commit();

    const std::string &name() const { return name_; }
    // Whether the output replaces a file, which is left as it was without commit().
    bool replaces() const { return replacement_ != nullptr; }

  private:
    void open_in_place(int flags);

    std::string name_;
    int fd_ = -1;
    bool owns_fd_ = false;
    std::unique_ptr<Replacement> replacement_;
};

} // namespace icvconv
