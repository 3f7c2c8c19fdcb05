#include "icvconv/output.h"

#include "icvconv/failure.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace icvconv {
namespace {

// The temporary file that a signal handler removes before the process dies: a fixed
// buffer, because the handler may only make async-signal-safe calls.
char pending_temporary[4096];
volatile sig_atomic_t have_pending_temporary = 0;

constexpr int removal_signals[] = {SIGHUP, SIGINT, SIGTERM};

extern "C" void remove_temporary_and_die(int signal_number) {
    if (have_pending_temporary)
        unlink(pending_temporary);
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void guard_temporary(const std::string &path) {
    if (path.size() >= sizeof pending_temporary)
        return;
    std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
    have_pending_temporary = 1;
    for (const int s : removal_signals)
        std::signal(s, remove_temporary_and_die);
}

void release_temporary() {
    have_pending_temporary = 0;
}

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file gets from open(2) with 0666, or the mode of the file replaced.
mode_t mode_for(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

Output::Output(const std::optional<std::string> &path) {
    if (!path) {
        name_ = "<stdout>";
        fd_ = STDOUT_FILENO;
        return;
    }
    name_ = *path;
    if (name_.empty() || name_.back() == '/')
        throw system_failure(name_, EISDIR);
    std::string pattern = directory_of(name_) + "/." + file_name_of(name_) + ".icvconv-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw system_failure(name_, errno);
    temporary_ = buffer.data();
    guard_temporary(temporary_);
    if (fchmod(fd_, mode_for(name_)) != 0) {
        const int error_code = errno;
        close(fd_);
        unlink(temporary_.c_str());
        release_temporary();
        throw system_failure(name_, error_code);
    }
}

Output::~Output() {
    if (!temporary_.empty()) {
        if (fd_ >= 0)
            close(fd_);
        unlink(temporary_.c_str());
        release_temporary();
    }
}

void Output::write(const char *data, size_t size) {
    while (size > 0) {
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
    if (temporary_.empty())
        return;
    const int sync_error = fsync(fd_) == 0 ? 0 : errno;
    const int close_error = close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (sync_error != 0 || close_error != 0)
        throw system_failure(name_, sync_error != 0 ? sync_error : close_error);
    if (rename(temporary_.c_str(), name_.c_str()) != 0)
        throw system_failure(name_, errno);
    temporary_.clear();
    release_temporary();
}

} // namespace icvconv
