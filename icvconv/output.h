// Where the converted text goes: standard output, or a named file that is replaced only
// when the conversion succeeds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace icvconv {

class Output {
  public:
    // Standard output when `path` is empty; otherwise a temporary file beside `path`.
    explicit Output(const std::optional<std::string> &path);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Removes the temporary file unless commit() has renamed it.
    ~Output();

    // Writes all `size` bytes; throws Failure naming the output on error.
    void write(const char *data, size_t size);

    // Makes the output final: renames the temporary file over the named file.
    void commit();

    const std::string &name() const { return name_; }

  private:
    std::string name_;
    std::string temporary_;
    int fd_;
};

} // namespace icvconv
