#include "icvconv/staged_write.h"

#include "icvconv/failure.h"
#include "icvconv/replacement.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace icvconv {
namespace {

// The directory for temporary files: TMPDIR as the user sets it, else /tmp.
std::string temporary_directory() {
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A file without a name, so that nothing is left behind however the program ends; where
// the file system has no such files, a named one that loses its name at once.
int unnamed_file(const std::string &dir) {
    if (try_unnamed_files) {
        const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
    std::string name = dir + "/.icvconv-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        unlink(name.c_str());
    return named;
}

void write_all(int fd, const char *data, size_t size, const std::string &name) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw system_failure(name, errno);
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

StagedWrite::StagedWrite(const std::string &name, int target) : name_(name), target_(target) {
    const std::string dir = temporary_directory();
    staging_ = unnamed_file(dir);
    if (staging_ < 0) {
        const int error_code = errno;
        close(target_);
        throw Failure(exit_trouble, name_ + ": cannot create a temporary file in " + dir + ": " +
                                        std::strerror(error_code));
    }
}

StagedWrite::~StagedWrite() {
    if (staging_ >= 0)
        close(staging_);
    if (target_ >= 0)
        close(target_);
}

void StagedWrite::commit() {
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = pread(staging_, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw system_failure(name_, errno);
        if (n == 0)
            break;
        write_all(target_, buffer.data(), static_cast<size_t>(n), name_);
        offset += n;
    }
    if (ftruncate(target_, offset) != 0 || fsync(target_) != 0)
        throw system_failure(name_, errno);
    const int result = close(target_);
    target_ = -1;
    if (result != 0)
        throw system_failure(name_, errno);
}

} // namespace icvconv
