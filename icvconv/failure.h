// How icvconv stops: a message for standard error and the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace icvconv {

enum ExitStatus : int {
    exit_success = 0,
    // The input could not be converted: an illegal sequence, a character cut off by the end
    // of input, or another error of the module; or characters were replaced for want of a
    // code with nothing chosen for them.
    exit_conversion_error = 1,
    // Usage errors, unreadable input, unwritable output, no usable module for the pair.
    exit_trouble = 2,
};

class Failure : public std::runtime_error {
  public:
    Failure(ExitStatus status, const std::string &message)
        : std::runtime_error(message), status_(status) {}
    ExitStatus status() const { return status_; }

  private:
    ExitStatus status_;
};

// An error that the system reported for a file: "NAME: strerror(error_code)", status 2.
Failure system_failure(const std::string &name, int error_code);

} // namespace icvconv
