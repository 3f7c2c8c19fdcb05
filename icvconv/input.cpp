#include "icvconv/input.h"

#include "icvconv/failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace icvconv {

const char standard_input_name[] = "<stdin>";

namespace {

bool is_standard_input(const std::string &name) {
    return name == "-";
}

} // namespace

Failure system_failure(const std::string &name, int error_code) {
    return Failure(exit_trouble, name + ": " + std::strerror(error_code));
}

InputStream::InputStream(std::vector<std::string> names, bool drop_bom)
    : names_(std::move(names)), drop_bom_(drop_bom) {
    if (names_.empty())
        names_.emplace_back("-");
}

InputStream::~InputStream() {
    // Descriptor 0 was not opened here and -1 means that nothing is open, so neither is closed.
    if (fd_ > STDIN_FILENO)
        close(fd_);
}

bool InputStream::open_next() {
    if (fd_ > STDIN_FILENO)
        close(fd_);
    fd_ = -1;
    file_ended_ = false;
    held_size_ = 0;
    held_taken_ = 0;
    if (next_ == names_.size())
        return false;
    const std::string &name = names_[next_++];
    if (is_standard_input(name)) {
        fd_ = STDIN_FILENO;
        starts_.push_back({offset_, standard_input_name});
    } else {
        fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            skip(system_failure(name, errno));
            return open_next();
        }
        starts_.push_back({offset_, name});
    }
    if (drop_bom_ && !read_file_start())
        return open_next();
    return true;
}

// Reads as much of the file as a byte order mark takes, or until the bytes differ from
// one, and holds back what is not one for the stream; false when the file cannot be read.
bool InputStream::read_file_start() {
    static constexpr char bom[] = "\xEF\xBB\xBF";
    while (held_size_ < sizeof held_ && std::memcmp(held_, bom, held_size_) == 0) {
        const ssize_t n = read_some(held_ + held_size_, sizeof held_ - held_size_);
        if (n < 0)
            return false;
        if (n == 0) {
            file_ended_ = true;
            break;
        }
        held_size_ += static_cast<size_t>(n);
    }
    if (held_size_ == sizeof held_ && std::memcmp(held_, bom, sizeof held_) == 0) {
        starts_.back().skipped = sizeof held_;
        dropped_ += sizeof held_;
        held_size_ = 0;
    }
    return true;
}

// One read(2) of the open file; a failure is reported and ends the file.
ssize_t InputStream::read_some(char *buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0 || errno != EINTR) {
            if (n < 0)
                skip(system_failure(starts_.back().name, errno));
            return n;
        }
    }
}

// A file that cannot be read is reported and passed over, as iconv(1) does: the others
// are still converted, and the run fails at the end.
void InputStream::skip(const Failure &failure) {
    std::fprintf(stderr, "icvconv: %s\n", failure.what());
    ++unreadable_;
}

size_t InputStream::read(char *buffer, size_t size) {
    if (fd_ < 0 && !open_next())
        return 0;
    for (;;) {
        // The bytes held back from the file's start, then as many as one read gives.
        size_t got = std::min(size, held_size_ - held_taken_);
        std::memcpy(buffer, held_ + held_taken_, got);
        held_taken_ += got;
        if (got < size && !file_ended_) {
            const ssize_t n = read_some(buffer + got, size - got);
            if (n > 0)
                got += static_cast<size_t>(n);
            else
                file_ended_ = true;
        }
        if (got > 0) {
            offset_ += got;
            return got;
        }
        if (!open_next())
            return 0;
    }
}

std::optional<uint64_t> InputStream::total_size() const {
    uint64_t total = 0;
    for (const std::string &name : names_) {
        struct stat st {};
        const int result =
            is_standard_input(name) ? fstat(STDIN_FILENO, &st) : stat(name.c_str(), &st);
        // A pipe or terminal has no size known beforehand, so one such input makes the whole total
        // unknown.
        if (result != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

} // namespace icvconv
