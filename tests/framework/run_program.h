// Runs a program as a child process with given arguments, standard input and environment,
// and collects its exit status and output.
#pragma once

#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace icv_test {

struct RunResult {
    int status = -1; // the exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
    long max_rss_kib = 0;
};

struct RunOptions {
    std::string stdin_data = {};
    // A file to connect to standard input or output instead of the collected data.
    std::optional<std::string> stdin_file = {};
    std::optional<std::string> stdout_file = {};
    // ICV_MODULE_DIR for the child; unset when empty.
    std::optional<std::string> module_dir = {};
    std::string working_directory = {};
};

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options);

// A fresh directory removed with its contents at the end of the test.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;
    ~ScratchDirectory();

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // The names in the directory, sorted.
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &data);

} // namespace icv_test
