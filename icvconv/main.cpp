// icvconv: converts files between encodings with the framework's conversion modules.
#include "framework/encoding_names.h"
#include "icv/icv.h"
#include "icv/icv_interface.h"
#include "icvconv/convert.h"
#include "icvconv/failure.h"
#include "icvconv/input.h"
#include "icvconv/opening.h"
#include "icvconv/options.h"
#include "icvconv/output.h"
#include "icvconv/paths.h"
#include "icvconv/platform.h"

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace icvconv {
namespace {

// `count` must point to a size_t, as in list_pairs, which learns from it whether any pair was
// printed.
int print_pair(const char *from, const char *to, void *count) {
    std::printf("%s -> %s\n", from, to);
    ++*static_cast<size_t *>(count);
    return 0;
}

// A module directory without pairs is an error even if the platform's iconv(3) has encodings: the
// count stays 0 and the function throws before asking for them.
void list_pairs(const Options &options) {
    if (options.verbose)
        std::fprintf(stderr, "icvconv: conversion modules in %s\n", icv_module_dir());
    size_t count = 0;
    if (icv_list_pairs(print_pair, &count) != 0)
        throw Failure(exit_trouble, icv_last_error());
    if (count == 0)
        throw Failure(exit_trouble, std::string("no conversion modules in ") + icv_module_dir() +
                                        " (set ICV_MODULE_DIR to look elsewhere)");
    const std::vector<std::string> platform = platform_encodings();
    if (platform.empty())
        return;
    std::printf("\nThe platform's iconv(3), to and from UTF-8, and so to and from the "
                "encodings above:\n");
    for (const std::string &name : platform)
        std::printf("%s\n", name.c_str());
}

// Writing the output over one of the inputs would destroy the input before it is read. A
// device or FIFO may well be both (a terminal).
void refuse_output_among_inputs(const Options &options) {
    // Returns early when the output is standard output, cannot be found by stat, or is no regular
    // file; in those cases no input is compared.
    struct stat output {};
    if (!options.output || *options.output == "-" || stat(options.output->c_str(), &output) != 0 ||
        !S_ISREG(output.st_mode))
        return;
    // Does not return, so the first input that matches ends the check.
    const auto reject = [&](const std::string &input) {
        throw Failure(exit_trouble,
                      "the output file " + *options.output + " is also an input (" + input + ")");
    };
    struct stat input {};
    // Without names the stream is standard input, as in "-o a < a". The loop below would not run
    // then, so the descriptor is compared here.
    if (options.inputs.empty() && fstat(STDIN_FILENO, &input) == 0 && same_file(input, output))
        reject(standard_input_name);
    for (const std::string &name : options.inputs) {
        // The comparison uses what stat finds, not the names, so "./a" and "a" count as one file.
        // An input that stat cannot reach is passed over here.
        const int result = name == "-" ? fstat(STDIN_FILENO, &input) : stat(name.c_str(), &input);
        if (result == 0 && same_file(input, output))
            reject(name == "-" ? standard_input_name : name);
    }
}

std::string byte_count(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Whether transliteration was asked for and the modules will find no plug-in to do it:
// they then write the replacement character, as if it had not been asked for.
bool transliteration_unavailable(const Options &options) {
    if ((options.flags & NON_ID_TRANSLITERATE) == 0)
        return false;
    // Only a probe: the plug-in must load and have the symbol, and the handle is closed again
    // whatever the result.
    void *plugin = dlopen(ICVCONV_TRANSLIT_PATH, RTLD_LAZY | RTLD_LOCAL);
    const bool found = plugin != nullptr && dlsym(plugin, "transliterate") != nullptr;
    if (plugin != nullptr)
        dlclose(plugin);
    return !found;
}

// Called after success and after a failure alike, so the figures may cover only the part of the
// input handled before an error.
void report(const Options &options, const StreamReport &r, bool no_transliteration) {
    std::fprintf(stderr, "icvconv: read %s, wrote %s\n", byte_count(r.bytes_read).c_str(),
                 byte_count(r.bytes_written).c_str());
    std::fprintf(
        stderr, "icvconv: %s%s of input%s belonged to characters that %s cannot represent%s\n",
        r.unrepresentable_exact ? "" : "at least ", byte_count(r.unrepresentable_bytes).c_str(),
        r.counted_in_utf8 ? " (in its UTF-8 form)" : "", options.to.c_str(),
        no_transliteration ? " (replaced: no transliteration plug-in)" : "");
}

// The files themselves have been reported as they came up.
Failure unreadable_inputs(size_t count, const Output &output) {
    // For a count of 1 the message begins "1 input file could not be read". The second half is
    // added only for an output that replaces a file, since bytes sent elsewhere cannot be taken
    // back.
    std::string message = std::to_string(count) + (count == 1 ? " input file" : " input files") +
                          " could not be read";
    if (output.replaces())
        message += "; " + output.name() + " is left as it was";
    return Failure(exit_trouble, message);
}

// The output is whole, with the replacement character in place of each.
Failure lossy_conversion(const Options &options, const Conversion &conversion) {
    const uint64_t n = conversion.replaced_characters();
    return Failure(exit_conversion_error,
                   "replaced " + std::string(conversion.replaced_exact() ? "" : "at least ") +
                       std::to_string(n) + (n == 1 ? " character" : " characters") + " that " +
                       options.to +
                       " cannot represent with its replacement character; --unrepresentable "
                       "or -c chooses what becomes of them");
}

// The order of steps protects the output: inputs are compared and the conversion is opened before
// Output is constructed, because that constructor may already create or truncate a file. An
// unknown encoding therefore fails with the output untouched.
void convert(const Options &options) {
    refuse_output_among_inputs(options);
    // Unless the user chose what becomes of them, characters that TO lacks are a loss to
    // be told of, as iconv(1) fails on them.
    const bool count_replaced = !options.unrepresentable_chosen;
    const std::unique_ptr<Conversion> conversion =
        open_conversion(options.to, options.from, options.flags, count_replaced);
    if (options.verbose)
        std::fprintf(stderr, "icvconv: conversion modules in %s\n", icv_module_dir());
    // The plug-in matters only where a module writes the target encoding, so the probe is skipped
    // otherwise.
    const bool no_transliteration =
        conversion->module_writes_target() && transliteration_unavailable(options);
    if (no_transliteration)
        std::fprintf(stderr,
                     "icvconv: transliteration asked for, but the plug-in %s is not installed: "
                     "characters that %s cannot represent are replaced instead\n",
                     ICVCONV_TRANSLIT_PATH, options.to.c_str());

    const bool utf8_input = icv::canonical_name(options.from) == "UTF-8";
    InputStream input(options.inputs, utf8_input && !options.keep_bom);
    Output output(options.output);
    // Declared outside the try block so that the handler can still report the figures gathered
    // before a failure.
    StreamReport stream_report;
    try {
        convert_stream(*conversion, input, output,
                       {options.buffer_size, options.progress, utf8_input}, stream_report);
        // Must come before commit: the exception leaves the output uncommitted, which is what the
        // message of unreadable_inputs relies on.
        if (input.unreadable() > 0)
            throw unreadable_inputs(input.unreadable(), output);
        output.commit();
    } catch (const Failure &) {
        // Printed before rethrowing, so the figures appear above the error message that main
        // prints.
        if (options.verbose)
            report(options, stream_report, no_transliteration);
        throw;
    }
    if (options.verbose)
        report(options, stream_report, no_transliteration);
    // Checked after commit, so the converted output stays in place although the exit status
    // reports the loss.
    if (count_replaced && conversion->replaced_characters() > 0)
        throw lossy_conversion(options, *conversion);
}

int run(int argc, char **argv) {
    const Options options = parse_options(argc, argv);
    switch (options.action) {
    case Options::Action::help:
        std::fputs(help_text, stdout);
        break;
    case Options::Action::version:
        std::printf("icvconv %s\nLicense: %s\n", icv_version(), ICVCONV_LICENSE);
        break;
    case Options::Action::list:
        list_pairs(options);
        break;
    case Options::Action::convert:
        convert(options);
        break;
    }
    // Help, version and list go through stdio's buffer, where a full disk may show only at the
    // flush. Without this check such a run would exit with success.
    if (std::fflush(stdout) != 0)
        throw Failure(exit_trouble, "<stdout>: write error");
    return exit_success;
}

} // namespace
} // namespace icvconv

int main(int argc, char **argv) {
    try {
        return icvconv::run(argc, argv);
    } catch (const icvconv::Failure &f) {
        // Brings out what was already listed before the error message, which matters when both
        // streams go to the same terminal. The result is ignored, as a failure is being reported
        // already.
        std::fflush(stdout);
        std::fprintf(stderr, "icvconv: %s\n", f.what());
        return f.status();
    } catch (const std::exception &e) {
        // Other exceptions, such as std::bad_alloc, carry no exit status of their own, so
        // exit_trouble stands in.
        std::fprintf(stderr, "icvconv: %s\n", e.what());
        return icvconv::exit_trouble;
    }
}
