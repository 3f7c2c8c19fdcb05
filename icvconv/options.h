// The command line of icvconv.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace icvconv {

struct Options {
    enum class Action { convert, list, help, version };

    Action action = Action::convert;
    std::string from;
    std::string to;
    std::optional<std::string> output;
    // Empty: standard input. "-" also stands for standard input.
    std::vector<std::string> inputs;
    unsigned flags = 0;
    // Whether the user said what becomes of characters that TO cannot represent.
    bool unrepresentable_chosen = false;
    bool verbose = false;
    bool progress = false;
    // Keep a UTF-8 byte order mark at the start of an input file, which is otherwise
    // left out.
    bool keep_bom = false;
    size_t buffer_size = 64 * 1024;
};

// Throws Failure with exit_trouble on a usage error.
Options parse_options(int argc, char **argv);

extern const char help_text[];

} // namespace icvconv
