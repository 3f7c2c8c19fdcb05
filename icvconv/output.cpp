/*
 * Carries converted bytes to standard output, to a file opened in place, or to a Replacement or
 * StagedWrite that takes effect at commit. The constructor picks the way from what the path leads
 * to, and every write then goes through fd_. Output closes that descriptor itself only while
 * owns_fd_ is set.
 */
#include "icvconv/output.h"

#include "icvconv/failure.h"
#include "icvconv/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace icvconv {
namespace {

// The standard stream (1 or 2) that is the file `st`, or -1: such a name (/dev/stdout,
// /dev/fd/2) is written through the stream itself, keeping its offset and append mode.
int standard_stream_for(const struct stat &st) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (fstat(fd, &stream) == 0 && same_file(stream, st))
            return fd;
    }
    return -1;
}

} // namespace

Output::Output(const std::optional<std::string> &path) {
    if (!path || *path == "-") {
        name_ = "<stdout>";
        fd_ = STDOUT_FILENO;
        return;
    }
    name_ = *path;
    // Must come before the next test, because back() is undefined on an empty string.
    if (name_.empty())
        throw system_failure(name_, ENOENT);
    if (name_.back() == '/')
        throw system_failure(name_, EISDIR);
    struct stat st {};
    const bool exists = stat(name_.c_str(), &st) == 0;
    // A missing file is no error, as it will be created; other failures of stat are.
    if (!exists && errno != ENOENT)
        throw system_failure(name_, errno);
    if (exists && S_ISDIR(st.st_mode))
        throw system_failure(name_, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // The device or FIFO exists already, so it is neither created nor truncated.
        open_in_place(0);
        return;
    }
    if (exists) {
        if (const int stream = standard_stream_for(st); stream >= 0) {
            fd_ = stream;
            return;
        }
    }
    const LinkEnd end = follow_links(name_, name_);
    struct stat at_end {};
    const bool end_exists = stat(end.path.c_str(), &at_end) == 0;
    // Where the links cannot be followed by name, the file the kernel finds is written.
    if (end.through_proc || end_exists != exists || (exists && !same_file(st, at_end))) {
        open_in_place(O_TRUNC | O_CREAT);
        return;
    }
    open_file(end.path, exists ? &st : nullptr);
}

void Output::open_file(const std::string &path, const struct stat *existing) {
    if (existing == nullptr) {
        replacement_ = std::make_unique<Replacement>(name_, path, nullptr);
        fd_ = replacement_->fd();
        return;
    }
    // Written only if the user could have opened it for writing: the same checks, made by
    // opening it without changing it.
    const int target = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (target < 0)
        throw system_failure(name_, errno);
    // Putting a new file there needs write and search permission on the directory, tested with the
    // effective user's rights.
    const bool directory_takes_files =
        faccessat(AT_FDCWD, directory_of(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    // With several hard links, a new file would take over just one of the names and leave the
    // others with the old content.
    if (existing->st_nlink == 1 && directory_takes_files) {
        replacement_ = std::make_unique<Replacement>(name_, path, existing);
        if (replacement_->keeps_owner()) {
            close(target);
            fd_ = replacement_->fd();
            return;
        }
        // The new file could not keep the owner, so it is given up and the existing file is
        // written through `target`.
        replacement_.reset();
    }
    staged_ = std::make_unique<StagedWrite>(name_, target);
    fd_ = staged_->fd();
}

void Output::open_in_place(int flags) {
    fd_ = open(name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (fd_ < 0)
        throw system_failure(name_, errno);
    owns_fd_ = true;
}

Output::~Output() {
    if (owns_fd_)
        close(fd_);
}

void Output::write(const char *data, size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop goes on with the rest.
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw system_failure(name_, errno);
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Output::commit() {
    if (replacement_) {
        replacement_->commit();
        replacement_.reset();
    } else if (staged_) {
        staged_->commit();
        staged_.reset();
    } else if (owns_fd_) {
        // Cleared before closing, so that the destructor does not close the descriptor again when
        // the failure below is thrown.
        owns_fd_ = false;
        // Some file systems report a failed write only at close.
        if (close(fd_) != 0)
            throw system_failure(name_, errno);
    }
}

} // namespace icvconv
