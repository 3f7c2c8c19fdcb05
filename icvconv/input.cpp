/*
 * Presents the named inputs as one continuous byte stream. Each read takes data from the current
 * descriptor and moves on to the next name at end of file or after an error, so one read never
 * mixes bytes of two files. The stream offset is recorded as each file opens, which ties a
 * position to its file.
 */
#include "icvconv/input.h"

#include "icvconv/failure.h"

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

InputStream::InputStream(std::vector<std::string> names) : names_(std::move(names)) {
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
    if (next_ == names_.size())
        return false;
    const std::string &name = names_[next_++];
    if (is_standard_input(name)) {
        fd_ = STDIN_FILENO;
        starts_.push_back({offset_, standard_input_name});
        return true;
    }
    fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // A name that cannot be opened uses up its turn but adds no entry to starts_, so
        // file_starts() lists just what was opened.
        skip(system_failure(name, errno));
        return open_next();
    }
    starts_.push_back({offset_, name});
    return true;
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
        const ssize_t n = ::read(fd_, buffer, size);
        if (n > 0) {
            offset_ += static_cast<uint64_t>(n);
            return static_cast<size_t>(n);
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes delivered before the error stay in the stream; the rest of this file is what gets
        // lost.
        if (n < 0)
            skip(system_failure(starts_.back().name, errno));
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
