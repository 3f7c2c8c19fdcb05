#include "icvconv/replacement.h"

#include "icvconv/failure.h"
#include "icvconv/paths.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace icvconv {
namespace {

// A short name of its own, so that any output name the file system takes works.
std::string temporary_name() {
    static std::mt19937_64 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".icvconv-";
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Holds back every signal that can be held while a name changes, so that no handler runs
// in between.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

  private:
    sigset_t saved_;
};

// The named temporary file that a signal handler removes before the process dies: fixed
// storage, because the handler may only make async-signal-safe calls. A process has one
// output, so one slot serves.
int pending_dir_fd = -1;
char pending_name[32];
volatile sig_atomic_t have_pending = 0;

extern "C" void remove_pending_and_die(int signal_number) {
    if (have_pending)
        unlinkat(pending_dir_fd, pending_name, 0);
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

bool default_action_ends_the_process(int signal_number) {
    switch (signal_number) {
    case SIGKILL: // cannot be caught
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
        return false;
    default:
        return true;
    }
}

// Every signal that would end the process removes the file first. Signals that the
// process ignores or that others already handle (a sanitizer's) are left as they are.
void install_removal_handlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction current {};
        if (!default_action_ends_the_process(s) || sigaction(s, nullptr, &current) != 0 ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction removal {};
        removal.sa_handler = remove_pending_and_die;
        sigfillset(&removal.sa_mask);
        sigaction(s, &removal, nullptr);
    }
}

void remember_pending(int dir_fd, const std::string &name) {
    std::memcpy(pending_name, name.c_str(), name.size() + 1);
    pending_dir_fd = dir_fd;
    have_pending = 1;
}

// Links an unnamed file under `name`; false with errno set when that fails.
bool link_unnamed(int fd, int dir_fd, const std::string &name) {
    if (linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    // Without the privilege that AT_EMPTY_PATH needs, the same through /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

Replacement::Replacement(const std::string &name, const std::string &path,
                         const struct stat *existing)
    : name_(name), base_(file_name_of(path)), replaces_(existing != nullptr) {
    const std::string directory = directory_of(path);
    const auto cannot_create = [&](int error_code) {
        return Failure(exit_trouble, name_ + ": cannot create a file in " + directory + ": " +
                                         std::strerror(error_code));
    };
    dir_fd_ = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0)
        throw cannot_create(errno);
    if (try_unnamed_files)
        fd_ = openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // File systems without unnamed files say so in one of these ways.
    if (fd_ < 0 &&
        (!try_unnamed_files || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        install_removal_handlers();
        for (int tries = 0; fd_ < 0 && tries < 100; ++tries) {
            const std::string candidate = temporary_name();
            const SignalsHeld held;
            fd_ = openat(dir_fd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                temporary_ = candidate;
                remember_pending(dir_fd_, temporary_);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (fd_ < 0) {
        const int error_code = errno;
        close(dir_fd_);
        throw cannot_create(error_code);
    }
    if (existing == nullptr)
        return;
    // The new file keeps the old one's owner and mode, or is no replacement for it.
    if ((existing->st_uid != geteuid() || existing->st_gid != getegid()) &&
        fchown(fd_, existing->st_uid, existing->st_gid) != 0) {
        keeps_owner_ = false;
        return;
    }
    if (fchmod(fd_, existing->st_mode & 07777) != 0) {
        const int error_code = errno;
        discard();
        throw system_failure(name_, error_code);
    }
}

Replacement::~Replacement() {
    discard();
}

void Replacement::discard() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        const SignalsHeld held;
        unlinkat(dir_fd_, temporary_.c_str(), 0);
        have_pending = 0;
        temporary_.clear();
    }
    if (dir_fd_ >= 0)
        close(dir_fd_);
    dir_fd_ = -1;
}

void Replacement::commit() {
    if (fsync(fd_) != 0)
        throw system_failure(name_, errno);
    if (temporary_.empty())
        link_in_place();
    else
        rename_in_place();
    const int result = close(fd_);
    fd_ = -1;
    if (result != 0)
        throw system_failure(name_, errno);
}

void Replacement::link_in_place() {
    if (!replaces_ && link_unnamed(fd_, dir_fd_, base_))
        return;
    if (!replaces_ && errno != EEXIST)
        throw system_failure(name_, errno);
    // A file in the way is replaced in one step: the new file gets a name of its own first.
    // Signals wait meanwhile, so that only SIGKILL in these two calls could leave that name.
    const SignalsHeld held;
    for (int tries = 0; tries < 100; ++tries) {
        const std::string candidate = temporary_name();
        if (!link_unnamed(fd_, dir_fd_, candidate)) {
            if (errno == EEXIST)
                continue;
            throw system_failure(name_, errno);
        }
        if (renameat(dir_fd_, candidate.c_str(), dir_fd_, base_.c_str()) != 0) {
            const int error_code = errno;
            unlinkat(dir_fd_, candidate.c_str(), 0);
            throw system_failure(name_, error_code);
        }
        return;
    }
    throw system_failure(name_, EEXIST);
}

void Replacement::rename_in_place() {
    const SignalsHeld held;
    if (renameat(dir_fd_, temporary_.c_str(), dir_fd_, base_.c_str()) != 0)
        throw system_failure(name_, errno);
    have_pending = 0;
    temporary_.clear();
}

} // namespace icvconv
