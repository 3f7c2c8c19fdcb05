// The input files read one after the other as one stream.
#pragma once

#include "icvconv/failure.h"
#include <cstddef>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace icvconv {

class InputStream {
  public:
    // `names` empty means standard input; "-" stands for standard input too.
    explicit InputStream(std::vector<std::string> names);
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;
    ~InputStream();

    // Reads up to `size` bytes of one file into `buffer`; 0 only at the end of the last
    // file. A file that cannot be opened or read is reported on standard error, counted
    // and passed over.
    size_t read(char *buffer, size_t size);

    // How many files could not be opened or read.
    size_t unreadable() const { return unreadable_; }

    // Where each file starts in the stream, in stream order; filled as files are opened.
    struct FileStart {
        uint64_t offset;
        std::string name;
    };
    const std::vector<FileStart> &file_starts() const { return starts_; }

    // The sum of the sizes of all inputs, when every one is a regular file.
    std::optional<uint64_t> total_size() const;

  private:
    bool open_next();
    void skip(const Failure &failure);

    std::vector<std::string> names_;
    size_t next_ = 0;
    int fd_ = -1;
    uint64_t offset_ = 0;
    std::vector<FileStart> starts_;
    size_t unreadable_ = 0;
};

// How standard input is named in messages.
extern const char standard_input_name[];

} // namespace icvconv
