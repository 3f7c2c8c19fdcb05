// What icvconv -o does with each kind of thing an output name can stand for, and that no
// temporary file outlives the program however it ends. Every case runs against both ways
// of making the new file: unnamed (O_TMPFILE) and, as on file systems without it, named.
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using icv_test::read_file;
using icv_test::RunOptions;
using icv_test::RunResult;
using icv_test::ScratchDirectory;
using icv_test::write_file;

struct Program {
    const char *name;
    const char *path;
    // Whether the file being written shows in the directory while the program runs.
    bool named_temporary;

    friend void PrintTo(const Program &p, std::ostream *os) { *os << p.name; }
};

const Program programs[] = {
    {"unnamed_temporary", ICVCONV_PATH, false},
    {"named_temporary", ICVCONV_NAMED_TEMPORARY_PATH, true},
};

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

mode_t file_type(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

class IcvconvOutputFile : public ::testing::TestWithParam<Program> {
  protected:
    // The test module copies its input through unchanged.
    RunResult convert_to(const std::string &output, const std::string &input,
                         RunOptions options = {}) {
        options.stdin_data = input;
        options.module_dir = ICV_TEST_MODULE_DIR;
        return icv_test::run_program(GetParam().path,
                                     {"-f", "ECHO-A", "-t", "ECHO-B", "-o", output}, options);
    }

    const ScratchDirectory dir;
};

TEST_P(IcvconvOutputFile, ReplacesTheFileOnlyOnSuccess) {
    const std::string output = dir.file("out.txt");
    write_file(output, "old content\n");
    chmod(output.c_str(), 0640);

    RunResult r = convert_to(output, "ab\xFF");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(output), "old content\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});

    r = convert_to(output, "new content\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(output), "new content\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
    struct stat st {};
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(IcvconvOutputFile, CreatesANewFileInARelativeDirectory) {
    const RunResult r =
        convert_to("fresh.txt", "text", RunOptions{.working_directory = dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("fresh.txt")), "text");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"fresh.txt"});
}

// The temporary name once added 16 bytes to the output's name.
TEST_P(IcvconvOutputFile, TakesTheLongestNameTheFileSystemTakes) {
    const std::string name(255, 'n');
    write_file(dir.file(name), "old");
    const RunResult r = convert_to(dir.file(name), "text");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file(name)), "text");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST_P(IcvconvOutputFile, WritesThroughSymbolicLinksToTheFileTheyName) {
    // A link in one directory to a link in another, which names the file in a third.
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    std::filesystem::create_directories(dir.file("c"));
    write_file(dir.file("c/target.txt"), "old\n");
    chmod(dir.file("c/target.txt").c_str(), 0604);
    std::filesystem::create_symlink("../c/target.txt", dir.file("b/middle"));
    std::filesystem::create_symlink(dir.file("b/middle"), dir.file("a/link"));

    const RunResult r = convert_to(dir.file("a/link"), "new\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_type(dir.file("a/link")), S_IFLNK);
    EXPECT_EQ(file_type(dir.file("b/middle")), S_IFLNK);
    EXPECT_EQ(read_file(dir.file("c/target.txt")), "new\n");
    struct stat st {};
    ASSERT_EQ(stat(dir.file("c/target.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    for (const char *sub : {"a", "b", "c"})
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file(sub)), {}), 1) << sub;

    // A link to a file not there yet creates the file it names.
    std::filesystem::create_symlink("c/created.txt", dir.file("dangling"));
    const RunResult created = convert_to(dir.file("dangling"), "made\n");
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(file_type(dir.file("dangling")), S_IFLNK);
    EXPECT_EQ(read_file(dir.file("c/created.txt")), "made\n");
}

// Device nodes made here stand for the system's: /dev/null (1, 3) and /dev/full (1, 7).
TEST_P(IcvconvOutputFile, WritesCharacterDevicesInPlace) {
    const std::string null_device = dir.file("null");
    const std::string full_device = dir.file("full");
    if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);

    const RunResult r = convert_to(null_device, "text");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_type(null_device), S_IFCHR);

    const RunResult full = convert_to(full_device, "text");
    EXPECT_EQ(full.status, 2);
    EXPECT_TRUE(contains(full.err, full_device + ": " + std::strerror(ENOSPC))) << full.err;
    EXPECT_EQ(file_type(full_device), S_IFCHR);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"full", "null"}));
}

TEST_P(IcvconvOutputFile, WritesAFifoForItsReader) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::string received;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[256];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<size_t>(n));
        if (fd >= 0)
            close(fd);
    });
    const RunResult r = convert_to(fifo, "through the fifo\n");
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, "through the fifo\n");
    EXPECT_EQ(file_type(fifo), S_IFIFO);
}

TEST_P(IcvconvOutputFile, NamesWhyASocketCannotBeWritten) {
    const std::string path = dir.file("socket");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0)
        << std::strerror(errno);

    const RunResult r = convert_to(path, "text");
    close(fd);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, path + ": " + std::strerror(ENXIO))) << r.err;
    EXPECT_EQ(file_type(path), S_IFSOCK);
}

// A link to /proc/self/fd/1 is what /dev/stdout is; the system's own is never touched.
TEST_P(IcvconvOutputFile, WritesStandardOutputNamedByALinkThroughTheStream) {
    std::filesystem::create_symlink("/proc/self/fd/1", dir.file("stdout"));
    const std::string captured = dir.file("captured");
    write_file(captured, "");
    struct stat before {};
    ASSERT_EQ(stat(captured.c_str(), &before), 0);

    const RunResult r =
        convert_to(dir.file("stdout"), "to the stream\n", RunOptions{.stdout_file = captured});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(captured), "to the stream\n");
    struct stat after {};
    ASSERT_EQ(stat(captured.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the captured file was replaced";
    EXPECT_EQ(file_type(dir.file("stdout")), S_IFLNK);
}

TEST_P(IcvconvOutputFile, UnwritableOutputNamesTheFileAndReason) {
    const RunResult missing_dir = convert_to("/nonexistent/dir/out.txt", "text");
    EXPECT_EQ(missing_dir.status, 2);
    EXPECT_TRUE(contains(missing_dir.err, "/nonexistent/dir/out.txt: ")) << missing_dir.err;
    EXPECT_TRUE(contains(missing_dir.err, std::strerror(ENOENT))) << missing_dir.err;

    const RunResult directory = convert_to(dir.path(), "text");
    EXPECT_EQ(directory.status, 2);
    EXPECT_TRUE(contains(directory.err, dir.path() + ": " + std::strerror(EISDIR)))
        << directory.err;
}

// Runs the program as the unprivileged user "nobody", or says why that cannot be done.
std::string unprivileged_runner() {
    if (geteuid() != 0)
        return {};
    for (const char *setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (access(setpriv, X_OK) == 0)
            return setpriv;
    }
    return {};
}

TEST_P(IcvconvOutputFile, LeavesAFileTheUserMayNotWriteAlone) {
    const std::string setpriv = unprivileged_runner();
    if (setpriv.empty())
        GTEST_SKIP() << "needs root and setpriv to run icvconv as an unprivileged user";
    // A world-writable directory holding root's read-only file: renaming over it would
    // succeed, opening it for writing does not.
    chmod(dir.path().c_str(), 0777);
    const std::string output = dir.file("readonly.txt");
    write_file(output, "root's\n");
    chmod(output.c_str(), 0444);
    const auto as_nobody = [&](const std::string &target) {
        return icv_test::run_program(
            setpriv,
            {"--reuid=65534", "--regid=65534", "--clear-groups", GetParam().path, "-f", "ECHO-A",
             "-t", "ECHO-B", "-o", target},
            RunOptions{.stdin_data = "nobody's\n", .module_dir = ICV_TEST_MODULE_DIR});
    };
    const RunResult r = as_nobody(output);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, output + ": " + std::strerror(EACCES))) << r.err;
    EXPECT_EQ(read_file(output), "root's\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"readonly.txt"});

    // A file that cannot be opened for writing is reported as such, not as missing.
    const RunResult proc = as_nobody("/proc/version");
    EXPECT_EQ(proc.status, 2);
    EXPECT_TRUE(contains(proc.err, std::string("/proc/version: ") + std::strerror(EACCES)))
        << proc.err;
}

struct FileIdentity {
    ino_t inode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t links;

    bool operator==(const FileIdentity &) const = default;
    friend void PrintTo(const FileIdentity &f, std::ostream *os) {
        *os << "inode " << f.inode << ", " << f.owner << ":" << f.group << ", mode " << std::oct
            << f.mode << std::dec << ", " << f.links << " links";
    }
};

FileIdentity identity(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink};
}

// The file is written over in place: the same file, with the new content only on success.
// The old content is longer than the new, so that a file not cut to its new length shows.
void expect_written_in_place(const std::string &output,
                             const std::function<RunResult(const std::string &)> &convert) {
    write_file(output, "old content, longer than the new\n");
    const FileIdentity before = identity(output);
    const RunResult failed = convert("new\n\xFF");
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(contains(failed.err, "illegal input sequence")) << failed.err;
    EXPECT_EQ(read_file(output), "old content, longer than the new\n");
    const RunResult r = convert("new\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(output), "new\n");
    EXPECT_EQ(identity(output), before);
}

// Replacing the file would have given its other names the old content.
TEST_P(IcvconvOutputFile, WritesAFileWithOtherLinksInPlace) {
    const std::string output = dir.file("out.txt");
    write_file(output, "");
    std::filesystem::create_hard_link(output, dir.file("other.txt"));
    expect_written_in_place(
        output, [&](const std::string &input) { return convert_to(output, input, RunOptions{}); });
    EXPECT_EQ(read_file(dir.file("other.txt")), "new\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"other.txt", "out.txt"}));
}

constexpr uid_t nobody = 65534;

// Runs the program through setpriv as the unprivileged user "nobody", with its temporary
// files in `tmpdir`.
RunResult run_as_nobody(const std::string &setpriv, const char *program,
                        const std::vector<std::string> &args, const std::string &input,
                        const std::string &tmpdir) {
    std::vector<std::string> command{"--reuid=65534", "--regid=65534",    "--clear-groups",
                                     "/usr/bin/env",  "TMPDIR=" + tmpdir, program};
    command.insert(command.end(), args.begin(), args.end());
    return icv_test::run_program(
        setpriv, command, RunOptions{.stdin_data = input, .module_dir = ICV_TEST_MODULE_DIR});
}

// A user who may write to the file but not to its directory: iconv(1) writes such a file.
TEST_P(IcvconvOutputFile, WritesAFileInADirectoryThatTakesNoNewFileInPlace) {
    const std::string setpriv = unprivileged_runner();
    if (geteuid() == 0 && setpriv.empty())
        GTEST_SKIP() << "root may create files in any directory, and setpriv is missing to "
                        "run icvconv as another user";
    chmod(dir.path().c_str(), 0777);
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0777), 0);
    const std::string output = locked + "/out.txt";
    write_file(output, "");
    chmod(output.c_str(), 0666);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    expect_written_in_place(output, [&](const std::string &input) {
        const std::vector<std::string> args{"-f", "ECHO-A", "-t", "ECHO-B", "-o", output};
        if (geteuid() != 0)
            return convert_to(output, input);
        return run_as_nobody(setpriv, GetParam().path, args, input, dir.path());
    });
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"locked"});
    chmod(locked.c_str(), 0755);
}

// A new file would have been the user's: the owner would have lost the file.
TEST_P(IcvconvOutputFile, WritesAFileWhoseOwnerTheUserCannotGiveInPlace) {
    const std::string setpriv = unprivileged_runner();
    if (setpriv.empty())
        GTEST_SKIP() << "needs root and setpriv to make a file of another user that "
                        "icvconv, run as an unprivileged user, may write";
    chmod(dir.path().c_str(), 0777);
    const std::string output = dir.file("shared.txt");
    write_file(output, "");
    ASSERT_EQ(chown(output.c_str(), 0, nobody), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(output.c_str(), 0664), 0);
    expect_written_in_place(output, [&](const std::string &input) {
        return run_as_nobody(setpriv, GetParam().path,
                             {"-f", "ECHO-A", "-t", "ECHO-B", "-o", output}, input, dir.path());
    });
    EXPECT_EQ(identity(output).owner, 0u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.txt"});
}

TEST_P(IcvconvOutputFile, DashIsStandardOutput) {
    const RunResult r = convert_to("-", "text", RunOptions{.working_directory = dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "text");
    EXPECT_TRUE(dir.entries().empty());
}

// Starts icvconv writing to `output` from a FIFO that it waits on, returns its process.
// A file-size limit, when given, applies to icvconv alone.
pid_t start_waiting(const char *program, const std::string &fifo, const std::string &output,
                    rlim_t file_size_limit = RLIM_INFINITY) {
    std::vector<std::string> arg_strings{program,  "-f", "ECHO-A", "-t",
                                         "ECHO-B", "-o", output,   fifo};
    std::vector<char *> argv;
    for (std::string &a : arg_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string module_env = std::string("ICV_MODULE_DIR=") + ICV_TEST_MODULE_DIR;
    char *envp[] = {module_env.data(), nullptr};
    const rlimit limit{file_size_limit, file_size_limit};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec; the test's own signal
        // settings are not icvconv's.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            signal(s, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
        execve(program, argv.data(), envp);
        _exit(127);
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST_P(IcvconvOutputFile, NoTemporaryFileOutlivesASignal) {
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,
                             SIGUSR2, SIGALRM, SIGXFSZ, SIGPIPE, SIGRTMIN + 1};
    // Only an unnamed file survives what cannot be caught.
    if (!GetParam().named_temporary)
        signals.push_back(SIGKILL);
    const std::string output = dir.file("out.txt");
    const std::string fifo = dir.file("fifo");
    write_file(output, "old content\n");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    for (const int s : signals) {
        SCOPED_TRACE(strsignal(s));
        const pid_t pid = start_waiting(GetParam().path, fifo, output);
        ASSERT_GT(pid, 0);
        // icvconv makes its output before it opens its input, so once the FIFO has a
        // reader the new file exists.
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0) << std::strerror(errno);
        ASSERT_EQ(write(writer, "partial", 7), 7);
        EXPECT_EQ(dir.entries().size(), GetParam().named_temporary ? 3u : 2u);
        kill(pid, s);
        const int status = wait_for(pid);
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s) << status;
        EXPECT_EQ(read_file(output), "old content\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "out.txt"}));
    }
}

// A real overflow of `ulimit -f`, not a signal sent from outside.
TEST_P(IcvconvOutputFile, NoTemporaryFileOutlivesTheFileSizeLimit) {
    const std::string output = dir.file("out.txt");
    const std::string fifo = dir.file("fifo");
    write_file(output, "old content\n");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const pid_t pid = start_waiting(GetParam().path, fifo, output, 8 * 1024);
    ASSERT_GT(pid, 0);
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    const std::string chunk(64 * 1024, 'x');
    signal(SIGPIPE, SIG_IGN);
    while (write(writer, chunk.data(), chunk.size()) > 0) {
    }
    signal(SIGPIPE, SIG_DFL);
    const int status = wait_for(pid);
    close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(read_file(output), "old content\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Icvconv, IcvconvOutputFile, ::testing::ValuesIn(programs),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
