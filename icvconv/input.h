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
    // `names` empty means standard input; "-" stands for standard input too. With
    // `drop_bom`, a UTF-8 byte order mark at the start of a file is left out of the stream.
    InputStream(std::vector<std::string> names, bool drop_bom);
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;
    ~InputStream();

    // Reads up to `size` bytes of one file into `buffer`; 0 only at the end of the last
    // file. A file that cannot be opened or read is reported on standard error, counted
    // and passed over.
    size_t read(char *buffer, size_t size);

    // How many files could not be opened or read.
    size_t unreadable() const { return unreadable_; }

    // The bytes read from the files so far, those left out of the stream included.
    uint64_t bytes_read() const { return offset_ + dropped_; }

    // Where each file starts in the stream, in stream order; filled as files are opened.
    struct FileStart {
        uint64_t offset;
        std::string name;
        // The bytes of the file before the stream's first: a byte order mark left out.
        uint64_t skipped = 0;
    };
    const std::vector<FileStart> &file_starts() const { return starts_; }

    // The sum of the sizes of all inputs, when every one is a regular file.
    std::optional<uint64_t> total_size() const;

  private:
    bool open_next();
    void skip(const Failure &failure);
    ssize_t read_some(char *buffer, size_t size);
    bool read_file_start();

    std::vector<std::string> names_;
    bool drop_bom_;
    // Bytes read at the start of the file that the stream has not had yet.
    char held_[3] = {};
    size_t held_size_ = 0;
    size_t held_taken_ = 0;
    // The open file has reached its end or failed.
    bool file_ended_ = false;
    uint64_t dropped_ = 0;
    size_t next_ = 0;
    int fd_ = -1;
    uint64_t offset_ = 0;
    std::vector<FileStart> starts_;
    size_t unreadable_ = 0;
};

// How standard input is named in messages.
extern const char standard_input_name[];

} // namespace icvconv
