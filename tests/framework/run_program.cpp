/*
 * Runs a child process with its three standard streams tied to files, then gathers what it left
 * behind. A run creates a scratch directory, puts the input there unless the caller names a file,
 * spawns the program, waits for it, and reads the output back before the directory's destructor
 * deletes everything. Failures to set up, spawn or wait are thrown as exceptions, while a child
 * that fails is reported through its status.
 */
#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace icv_test {

ScratchDirectory::ScratchDirectory() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/icv-framework-test-XXXXXX";
    // mkdtemp overwrites the trailing X characters in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The overload taking an error_code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options) {
    // Files instead of pipes for all three streams: the child never blocks on a full pipe
    // and the test needs no reader threads.
    const ScratchDirectory streams;
    const std::string in_path = options.stdin_file.value_or(streams.file("stdin"));
    if (!options.stdin_file)
        write_file(in_path, options.stdin_data);
    // With a caller's stdout_file the output stays in that file and result.out is left empty.
    const std::string out_path = options.stdout_file.value_or(streams.file("stdout"));
    const std::string err_path = streams.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order added, so relative stream paths are opened from the parent's
    // directory, before the change.
    if (!options.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());

    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; ++e) {
        // The 15 characters include the equals sign, so a longer name with the same beginning is
        // kept. Dropping the inherited entry leaves the variable unset unless the options supply
        // one.
        if (std::strncmp(*e, "ICV_MODULE_DIR=", 15) != 0)
            environment.emplace_back(*e);
    }
    if (options.module_dir)
        environment.push_back("ICV_MODULE_DIR=" + *options.module_dir);

    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Pointers are taken only once environment is complete, because growing it could move the
    // strings.
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number itself, hence strerror on the result and not on errno.
    const int spawn_error =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0)
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(spawn_error));

    int wait_status = 0;
    rusage usage{};
    // wait4 also yields this one child's resource usage; a wait interrupted by a signal is
    // repeated.
    while (wait4(pid, &wait_status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("wait4: " + std::string(std::strerror(errno)));
    }
    RunResult result;
    // Exit code 3 gives 3; death by a signal gives -1.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (!options.stdout_file)
        result.out = read_file(out_path);
    result.err = read_file(err_path);
    result.max_rss_kib = usage.ru_maxrss;
    return result;
}

} // namespace icv_test
