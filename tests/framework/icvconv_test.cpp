// icvconv run as a program against the test modules of test_module.cpp.
#include "icv/icv.h"
#include "one_call.h"
#include "run_program.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <pty.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using icv_test::one_call;
using icv_test::read_file;
using icv_test::RunOptions;
using icv_test::RunResult;
using icv_test::ScratchDirectory;
using icv_test::write_file;

// Directory of the test modules. Their behaviour, as the expectations below show it: plain bytes
// are copied, 0xFE begins a two-byte character, 0xFF is illegal, 0xFD has no code in ECHO-B and
// 0x0E makes the closing flush write "[flush]".
const std::string test_modules = ICV_TEST_MODULE_DIR;

// Runs the program and returns its exit status and both output streams. The options are taken by
// value, so the default filled in here never reaches the caller's copy.
RunResult icvconv(const std::vector<std::string> &args, RunOptions options = {}) {
    // The default applies only when the caller set no directory. An explicitly empty one counts as
    // set and is passed on, which DefaultsToTheBuildTreesModules depends on.
    if (!options.module_dir)
        options.module_dir = test_modules;
    return icv_test::run_program(ICVCONV_PATH, args, options);
}

// Runs the ECHO pair over the given input. The pair goes in front of the caller's arguments, so a
// later "-t ECHO-B//IGNORE" in args overrides the -t inserted here; the flag and loss tests need
// that order.
RunResult echo(std::vector<std::string> args, const std::string &input) {
    args.insert(args.begin(), {"-f", "ECHO-A", "-t", "ECHO-B"});
    return icvconv(args, RunOptions{.stdin_data = input});
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// One run and what it must give. Each string of stderr_parts has to occur somewhere in standard
// error, so an empty list checks nothing there, while stdout_text has to match standard output
// exactly, the empty string included.
struct StatusCase {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::vector<std::string> stderr_parts;
    std::string stdout_text;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in its
    // messages rather than a dump of the struct's bytes.
    friend void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }
};

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, AndMessage) {
    const StatusCase &c = GetParam();
    const RunResult r = icvconv(c.args, RunOptions{.stdin_data = c.input});
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string &part : c.stderr_parts)
        EXPECT_TRUE(contains(r.err, part)) << r.err << "\nlacks: " << part;
    // The one-character string is built by length on purpose. A "\0" literal would convert to an
    // empty string, which find() locates in any text, and the check would fail for every case.
    EXPECT_FALSE(contains(r.err, std::string(1, '\0'))) << r.err;
    EXPECT_EQ(r.out, c.stdout_text);
}

const std::vector<std::string> echo_pair{"-f", "ECHO-A", "-t", "ECHO-B"};

// Puts the encoding pair in front of the other arguments, for cases that need a valid pair before
// the option or file under test matters. The argument is a copy, so the caller's list stays as it
// was.
std::vector<std::string> with_pair(std::vector<std::string> args) {
    args.insert(args.begin(), echo_pair.begin(), echo_pair.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Icvconv, ExitStatus,
    ::testing::Values(
        StatusCase{"success", with_pair({}), "plain\n", 0, {}, "plain\n"},
        // The converted text before the error is kept; the module's flush follows it.
        StatusCase{"illegal_input",
                   with_pair({}),
                   "ab\n\x0E"
                   "cd\xFFxyz",
                   1,
                   {"icvconv: <stdin>:2:4: illegal input sequence at byte offset 6: FF, followed "
                    "by 78 79 7A\n"},
                   "ab\n\x0E"
                   "cd[flush]"},
        StatusCase{"illegal_input_shows_at_most_four_bytes",
                   with_pair({}),
                   "\xFF"
                   "abcdef",
                   1,
                   {"<stdin>:1:1: illegal input sequence at byte offset 0: FF, followed by 61 62 "
                    "63 64 ...\n"},
                   ""},
        StatusCase{"input_ends_inside_a_character",
                   with_pair({}),
                   "ab\xFE",
                   1,
                   {"<stdin>:1:3: input ends inside a character at byte offset 2: FE\n"},
                   "ab"},
        StatusCase{
            "other_module_error",
            with_pair({}),
            "a\xFC",
            1,
            {"<stdin>:1:2: cannot convert the input at byte offset 1: ", std::strerror(EBADMSG)},
            "a"},
        StatusCase{"missing_input_file",
                   with_pair({"/nonexistent/input"}),
                   "",
                   2,
                   {"icvconv: /nonexistent/input: " + std::string(std::strerror(ENOENT))},
                   ""},
        StatusCase{"directory_as_input",
                   with_pair({"/"}),
                   "",
                   2,
                   {"icvconv: /: " + std::string(std::strerror(EISDIR))},
                   ""},
        StatusCase{"no_module_for_the_pair",
                   {"-f", "ECHO-A", "-t", "KLINGON"},
                   "",
                   2,
                   {"\"ECHO-A\"", "\"KLINGON\"", test_modules, "ECHO-A%KLINGON.so"},
                   ""},
        StatusCase{"module_does_not_load",
                   {"-f", "GARBAGE", "-t", "ECHO-B"},
                   "",
                   2,
                   {"cannot load conversion module", "GARBAGE%ECHO-B.so"},
                   ""},
        StatusCase{"module_lacks_an_entry_point",
                   {"-f", "NO-CTL", "-t", "ECHO-B"},
                   "",
                   2,
                   {"_icv_iconvctl", "undefined symbol"},
                   ""},
        StatusCase{"module_has_another_version",
                   {"-f", "VERSION2", "-t", "ECHO-B"},
                   "",
                   2,
                   {"interface version 2"},
                   ""},
        StatusCase{"module_open_fails",
                   {"-f", "OPEN-FAILS", "-t", "ECHO-B"},
                   "",
                   2,
                   {"could not open a conversion", std::strerror(EMFILE)},
                   ""},
        StatusCase{"no_encodings", {}, "", 2, {"both -f FROM and -t TO", "--help"}, ""},
        StatusCase{"unknown_option",
                   with_pair({"--frobnicate"}),
                   "",
                   2,
                   {"unknown option '--frobnicate'"},
                   ""},
        StatusCase{"unknown_suffix_of_the_target",
                   {"-f", "ECHO-A", "-t", "ECHO-B//TRANSLATE"},
                   "",
                   2,
                   {"unknown suffix 'TRANSLATE' in 'ECHO-B//TRANSLATE'"},
                   ""},
        StatusCase{"unknown_short_option", with_pair({"-Z"}), "", 2, {"unknown option '-Z'"}, ""},
        StatusCase{"missing_argument",
                   {"-f"},
                   "",
                   2,
                   {"icvconv: option '-f' requires an argument\nTry 'icvconv --help'"},
                   ""},
        // Long options were once named by their internal code, a NUL byte among them.
        StatusCase{"long_option_missing_its_argument_is_named",
                   with_pair({"--illegal"}),
                   "",
                   2,
                   {"icvconv: option '--illegal' requires an argument\nTry 'icvconv --help'"},
                   ""},
        StatusCase{"long_option_with_a_letter_missing_its_argument_is_named",
                   with_pair({"--from-code"}),
                   "",
                   2,
                   {"icvconv: option '--from-code' requires an argument\n"},
                   ""},
        StatusCase{"long_option_given_an_argument_it_takes_none_is_named",
                   with_pair({"--skip-nul=1"}),
                   "",
                   2,
                   {"icvconv: option '--skip-nul' doesn't allow an argument\nTry 'icvconv --help'"},
                   ""},
        StatusCase{"ambiguous_abbreviation_names_the_options",
                   with_pair({"--f=x"}),
                   "",
                   2,
                   {"icvconv: option '--f' is ambiguous: --from-code, --flags\n"},
                   ""},
        StatusCase{"long_option_with_a_letter_given_an_argument_is_named",
                   with_pair({"--verbose=1"}),
                   "",
                   2,
                   {"icvconv: option '--verbose' doesn't allow an argument\n"},
                   ""},
        StatusCase{
            "bad_choice",
            with_pair({"--unrepresentable=guess"}),
            "",
            2,
            {"invalid value 'guess' for --unrepresentable", "replace, discard, hex, transliterate"},
            ""},
        StatusCase{"bad_restore_kind",
                   with_pair({"--restore-hex=illegal,all"}),
                   "",
                   2,
                   {"invalid value 'all' for --restore-hex"},
                   ""},
        StatusCase{"zero_buffer_size",
                   with_pair({"--buffer-size=0"}),
                   "",
                   2,
                   {"invalid number '0' for --buffer-size"},
                   ""},
        StatusCase{"flags_out_of_range",
                   with_pair({"--flags=0x100000000"}),
                   "",
                   2,
                   {"invalid number '0x100000000' for --flags"},
                   ""},
        StatusCase{"negative_flags",
                   with_pair({"--flags=-1"}),
                   "",
                   2,
                   {"invalid number '-1' for --flags"},
                   ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The message has to hold three things at once: the directory searched, the pair asked for and the
// system's reason. The directory is set explicitly, so the helper does not put the test modules in
// its place.
TEST(Icvconv, MissingModuleDirectory) {
    const RunResult r = icvconv(echo_pair, RunOptions{.module_dir = "/nonexistent/modules"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "/nonexistent/modules")) << r.err;
    EXPECT_TRUE(contains(r.err, "\"ECHO-A\" to \"ECHO-B\"")) << r.err;
    EXPECT_TRUE(contains(r.err, std::strerror(ENOENT))) << r.err;
}

TEST(Icvconv, PositionsCountWithinTheFileThatHoldsTheByte) {
    const ScratchDirectory dir;
    write_file(dir.file("one"), "line 1\nline 2\n");
    write_file(dir.file("empty"), "");
    write_file(dir.file("two"), "first\nse\xFF");
    const RunResult r = icvconv(with_pair({dir.file("one"), dir.file("empty"), dir.file("two")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, dir.file("two") + ":2:3: illegal input sequence at byte offset 8"))
        << r.err;
}

// Options for one run and the flag word the module must receive, as the text the module writes:
// hexadecimal, padded to at least four digits.
struct FlagCase {
    std::vector<std::string> options;
    const char *flags;
};

// Each kind of trouble has its own bits, and a later choice replaces an earlier one of the same
// kind only. "-c" sets 0x0100 for illegal input and 0x0800 for unrepresentable characters; a
// following --illegal=hex swaps 0x0100 for 0x0200 and leaves 0x0800, giving 0x0a00. In the
// opposite order -c overrides the hex choice, giving 0x0900. With IGNORE and TRANSLIT together,
// transliteration takes the unrepresentable kind whichever comes first, so 0x4000 and 0x0100 make
// 0x4100. A leading 0 in --flags means octal: 010 is 8.
TEST(Icvconv, OptionsSelectTheFlagWord) {
    const FlagCase cases[] = {
        {{}, "0x0000"},
        {{"-c"}, "0x0900"},
        {{"--discard"}, "0x0900"},
        {{"--illegal=stop"}, "0x0000"},
        {{"--illegal=discard"}, "0x0100"},
        {{"--illegal=replace"}, "0x0002"},
        {{"--illegal=hex"}, "0x0200"},
        {{"--unrepresentable=replace"}, "0x0000"},
        {{"--unrepresentable=discard"}, "0x0800"},
        {{"--unrepresentable=hex"}, "0x1000"},
        {{"--unrepresentable=transliterate"}, "0x4000"},
        {{"--restore-hex=illegal"}, "0x0400"},
        {{"--restore-hex=non-id"}, "0x2000"},
        {{"--restore-hex=illegal,non-id"}, "0x2400"},
        {{"--restore-hex=non-id", "--restore-hex=illegal"}, "0x2400"},
        {{"--skip-nul"}, "0x0001"},
        {{"--flags=0x10000"}, "0x10000"},
        {{"--flags", "0x3"}, "0x0003"},
        {{"--flags=010"}, "0x0008"},
        // The last choice for a kind of trouble wins; the raw word is added to all of them.
        {{"-c", "--illegal=hex"}, "0x0a00"},
        {{"--illegal=hex", "-c"}, "0x0900"},
        {{"--flags=0x8000", "--unrepresentable=hex", "--skip-nul"}, "0x9001"},
        // iconv(1)'s suffixes on the target's name; this -t overrides the first.
        {{"-t", "ECHO-B//"}, "0x0000"},
        {{"-t", "ECHO-B//IGNORE"}, "0x0900"},
        {{"-t", "ECHO-B//TRANSLIT"}, "0x4000"},
        {{"-t", "ECHO-B//translit//ignore"}, "0x4100"},
        {{"-t", "ECHO-B//IGNORE,TRANSLIT"}, "0x4100"},
        {{"--illegal=hex", "-t", "ECHO-B//TRANSLIT"}, "0x4200"},
        {{"-t", "ECHO-B//IGNORE", "--unrepresentable=hex"}, "0x1100"},
    };
    for (const FlagCase &c : cases) {
        std::string joined;
        for (const std::string &o : c.options)
            joined += o + " ";
        SCOPED_TRACE(joined);
        // The module answers the byte 0xFB with the flag word it was opened with, so the output
        // shows what the options became without a look inside the program.
        const RunResult r = echo(c.options, "\xFB");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("flags=") + c.flags);
    }
}

// Plain bytes, two-byte characters and shifts at random places, so that buffers of every
// size cut characters and the flush has something to write.
std::string generated_echo_input(size_t size) {
    // The seed is fixed and the standard defines this generator's sequence, so each run tests the
    // same bytes and a failure can be repeated.
    std::mt19937 random(12345);
    std::string input;
    while (input.size() < size) {
        // Values 3 to 7 fall to the default, so five in eight steps add a plain letter. Case 0
        // adds two bytes at once, so the text can pass the requested size by one.
        switch (random() % 8) {
        case 0:
            input += "\xFE";
            input += static_cast<char>('A' + random() % 26);
            break;
        case 1:
            input += '\n';
            break;
        case 2:
            // 0xFD has no code in ECHO-B. Callers therefore pass --unrepresentable=replace,
            // without which the replaced characters would end the run with status 1.
            input += random() % 2 ? "\x0E" : "\xFD";
            break;
        default:
            input += static_cast<char>('a' + random() % 26);
        }
    }
    // The last byte leaves the module in a shifted state, so the closing flush has something to
    // write whatever the random part ended with.
    return input + "\x0E";
}

// The whole input converted in one call gives the reference, and the program has to produce the
// same bytes however its buffers divide the input. This covers characters cut at a buffer's end,
// shift state carried from call to call, and the flush at the end of the stream.
TEST(Icvconv, StreamsThroughSmallBuffersAsOneCallWould) {
    const std::string input = generated_echo_input(200'000);
    const std::string expected = one_call("ECHO-A", "ECHO-B", input, 0, ICV_TEST_MODULE_DIR);
    // Without this the comparison could succeed on input that never exercises the flush.
    ASSERT_TRUE(expected.ends_with("[flush]"));
    for (const char *size : {"1", "2", "3", "7", "64", "4096"}) {
        SCOPED_TRACE(size);
        // --unrepresentable=replace leaves the flag word at 0x0000 and marks the replacement as
        // the user's choice, so the run ends with status 0.
        const RunResult r = echo({"--buffer-size", size, "--unrepresentable=replace"}, input);
        EXPECT_EQ(r.status, 0) << r.err;
        // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would put both texts of
        // some 200,000 bytes into the failure message.
        EXPECT_TRUE(r.out == expected) << "output differs from one call over the input";
    }
}

// Neither a character nor the shift state may end where a file ends, and the flush must come once,
// after the last file. Joined, the parts are exactly the generated input, so one call over that
// input is again the reference.
TEST(Icvconv, SeveralFilesAreOneStream) {
    const std::string input = generated_echo_input(5'000);
    const std::string expected = one_call("ECHO-A", "ECHO-B", input, 0, ICV_TEST_MODULE_DIR);
    const ScratchDirectory dir;
    std::vector<std::string> args = echo_pair;
    args.insert(args.end(), {"--buffer-size=5", "--unrepresentable=replace"});
    // Cut right after a two-byte character's first byte, so that the character continues
    // in the next file.
    const size_t cut = input.find('\xFE') + 1;
    // Start and length of each part, as substr takes them. The second part is empty and lies
    // between the two halves of a character, so a file of no bytes must not be taken for the end
    // of the input.
    const std::vector<std::pair<size_t, size_t>> parts{
        {0, cut}, {cut, 0}, {cut, 1000}, {cut + 1000, std::string::npos}};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string name = dir.file("part" + std::to_string(i));
        write_file(name, input.substr(parts[i].first, parts[i].second));
        args.push_back(name);
    }
    const RunResult r = icvconv(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "output differs from one call over the joined input";

    // "-" stands for standard input among the files.
    args.insert(args.end() - 1, "-");
    // The "-" was inserted before the last file, so the lone 0xFE from standard input can be
    // completed by what follows it. Were standard input read after all the files, the input would
    // end inside a character and the status would be 1.
    const RunResult with_stdin = icvconv(args, RunOptions{.stdin_data = "\xFE"});
    EXPECT_EQ(with_stdin.status, 0) << with_stdin.err;
}

// Comparing two runs cancels the program's fixed cost, leaving what grows with the input. Output
// goes to a file, so the converted text need not pass through the captured streams.
TEST(Icvconv, MemoryStaysBoundedWhateverTheInputSize) {
    const ScratchDirectory dir;
    write_file(dir.file("small"), std::string(1 << 20, 'x'));
    write_file(dir.file("large"), std::string(32 << 20, 'x'));
    const RunResult small = icvconv(with_pair({"-o", dir.file("out"), dir.file("small")}));
    const RunResult large = icvconv(with_pair({"-o", dir.file("out"), dir.file("large")}));
    // Both runs must have succeeded before memory is compared: one that stopped early could stay
    // under the limit without having streamed the file.
    ASSERT_EQ(small.status, 0) << small.err;
    ASSERT_EQ(large.status, 0) << large.err;
    // 31 MiB more input may cost no more than a small fraction of it in memory.
    EXPECT_LT(large.max_rss_kib - small.max_rss_kib, 4 * 1024)
        << small.max_rss_kib << " KiB for 1 MiB, " << large.max_rss_kib << " KiB for 32 MiB";
}

// A missing file once ended the run there, the files after it unconverted.
TEST(Icvconv, AnUnreadableFileAmongSeveralIsReportedAndTheOthersConverted) {
    // Two unreadable inputs of different kinds, a missing file and a directory, stand between two
    // readable ones. The output "first second" proves that the run went on past both and kept the
    // order.
    const ScratchDirectory dir;
    write_file(dir.file("one"), "first ");
    write_file(dir.file("two"), "second");
    const std::vector<std::string> inputs{dir.file("one"), dir.file("missing"), "/",
                                          dir.file("two")};
    const RunResult r = icvconv(with_pair(inputs));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "first second");
    EXPECT_TRUE(contains(r.err, dir.file("missing") + ": " + std::strerror(ENOENT))) << r.err;
    EXPECT_TRUE(contains(r.err, "/: " + std::string(std::strerror(EISDIR)))) << r.err;
    EXPECT_TRUE(contains(r.err, "2 input files could not be read")) << r.err;

    // With -o the output is left as it was.
    write_file(dir.file("out"), "old");
    // The same inputs with -o have the opposite outcome: text from the readable files is not put
    // in place of the old content, because the output would lack part of what was asked for.
    std::vector<std::string> args{"-o", dir.file("out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult to_file = icvconv(with_pair(args));
    EXPECT_EQ(to_file.status, 2);
    EXPECT_TRUE(contains(to_file.err, dir.file("out") + " is left as it was")) << to_file.err;
    EXPECT_EQ(read_file(dir.file("out")), "old");
    // The missing input was not created by the attempt to read it, and no temporary file is left
    // beside the output.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"one", "out", "two"}));
}

// The four runs name the same file in different ways: by its own name, by a hard link, by "-" and
// by naming no input at all, where standard input is the default. The hard link has another path,
// so comparing names would not detect it; the files' identity has to be compared.
TEST(IcvconvOutput, RefusesToWriteOverAnInput) {
    const ScratchDirectory dir;
    const std::string file = dir.file("data.txt");
    write_file(file, "keep me\n");
    std::filesystem::create_hard_link(file, dir.file("link.txt"));

    for (const std::vector<std::string> &args :
         {with_pair({"-o", file, file}), with_pair({"-o", dir.file("link.txt"), file}),
          with_pair({"-o", file, "-"}), with_pair({"-o", file})}) {
        // Standard input is the file in all four runs, though only the last two read it. A run
        // that opened its output before checking would show here as lost content.
        const RunResult r = icvconv(args, RunOptions{.stdin_file = file});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.err, "is also an input")) << r.err;
        EXPECT_EQ(read_file(file), "keep me\n");
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"data.txt", "link.txt"}));
}

// /dev/full opens like any other file and fails each write with ENOSPC, so the error can arise
// only once output is written, after the arguments and the module were accepted.
TEST(IcvconvOutput, FullStandardOutputNamesTheStreamAndReason) {
    const RunResult full =
        icvconv(echo_pair, RunOptions{.stdin_data = "text", .stdout_file = "/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_TRUE(contains(full.err, "<stdout>: " + std::string(std::strerror(ENOSPC)))) << full.err;
}

// The platform's encodings follow under a heading of their own.
TEST(IcvconvList, ListsModuleFilesOnly) {
    const RunResult r = icvconv({"-l"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares the part before the platform's heading. Without that heading find() returns npos
    // and substr() takes the whole output, so the test also holds where no such list is printed.
    // GARBAGE is listed although it does not load, so the entries follow from file names and not
    // from opening the modules.
    EXPECT_EQ(r.out.substr(0, r.out.find("\nThe platform's")), "ECHO-A -> ECHO-B\n"
                                                               "GARBAGE -> ECHO-B\n"
                                                               "NO-CTL -> ECHO-B\n"
                                                               "OPEN-FAILS -> ECHO-B\n"
                                                               "UNRESOLVED -> ECHO-B\n"
                                                               "VERSION2 -> ECHO-B\n");
}

// The reason is attached to the directory itself, which tells this error apart from an existing
// directory without modules.
TEST(IcvconvList, MissingDirectoryIsAnError) {
    const RunResult r = icvconv({"-l"}, RunOptions{.module_dir = "/nonexistent/modules"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "/nonexistent/modules: " + std::string(std::strerror(ENOENT))))
        << r.err;
}

// It once listed nothing and succeeded.
TEST(IcvconvList, NoModulesIsAnErrorThatSaysWhereItLooked) {
    // The directory exists and can be read but holds nothing. Standard output must stay empty, so
    // the failure is not hidden behind a partial listing.
    const ScratchDirectory empty;
    const RunResult r = icvconv({"-l"}, RunOptions{.module_dir = empty.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "no conversion modules in " + empty.path())) << r.err;
}

TEST(IcvconvList, DefaultsToTheBuildTreesModules) {
    // The empty string counts as a set directory, so the helper leaves it alone and the program
    // falls back to its built-in one. The status is not checked, since listing a directory without
    // modules fails and its contents do not matter here.
    const RunResult r = icvconv({"-l", "--verbose"}, RunOptions{.module_dir = ""});
    EXPECT_TRUE(contains(r.err, std::string("conversion modules in ") + ICV_BUILD_MODULE_DIR))
        << r.err;
}

// The pairs are spellings of the same two encodings that differ in case, hyphens and the CS
// prefix. The output "x" shows that a module was found and did convert, not merely that the names
// were accepted.
TEST(Icvconv, AliasesNameTheModulesEncodings) {
    for (const auto &[from, to] :
         std::vector<std::pair<std::string, std::string>>{{"UTF-8", "ISO2022-KR"},
                                                          {"utf8", "iso-2022-kr"},
                                                          {"UTF8", "CSISO2022KR"},
                                                          {"Utf-8", "iso2022kr"}}) {
        SCOPED_TRACE(from + " " + to);
        const RunResult r =
            icvconv({"-f", from, "-t", to},
                    RunOptions{.stdin_data = "x", .module_dir = ICV_ALIAS_MODULE_DIR});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "x");
    }
}

// With two bytes to a buffer the input is cut into FD 61, 62 FD and FD, so the total of 3 comes
// from three calls that count one each. Five bytes are written even with -c because this module
// still writes a byte for each 0xFD; -c keeps the status at 0.
TEST(IcvconvVerbose, SumsTheModulesCounts) {
    const RunResult r = echo({"--verbose", "--buffer-size=2", "-c"}, "\xFD"
                                                                     "ab\xFD\xFD");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "icvconv: read 5 bytes, wrote 5 bytes\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "icvconv: 3 bytes of input belonged to characters that ECHO-B "
                                "cannot represent\n"))
        << r.err;
}

// The input holds two 0xFD bytes, but the count of the first call is lost with its error return.
// Only the one from the second call is known, so the message has to say "at least 1" and must not
// claim an exact total.
TEST(IcvconvVerbose, SaysAtLeastWhenAFailedCallHidItsCount) {
    // The first call converts 0xFD and stops inside the two-byte character: that call
    // returns no count.
    const RunResult r = echo({"--verbose", "--buffer-size=3", "-c"}, "\xFD"
                                                                     "a\xFE"
                                                                     "b\xFD");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "icvconv: at least 1 byte of input belonged")) << r.err;
}

// It once gave the replacement character without a word.
TEST(IcvconvVerbose, SaysOnceThatTheTransliterationPlugInIsMissing) {
    // With the plug-in present there would be no notice to look for, so the test can run only
    // where the file is absent.
    if (access(ICVCONV_TRANSLIT_PATH, F_OK) == 0)
        GTEST_SKIP() << "a plug-in is installed on this machine";
    const std::string notice = std::string("icvconv: transliteration asked for, but the plug-in ") +
                               ICVCONV_TRANSLIT_PATH + " is not installed";
    // The named option and the raw flag 0x4000 must lead to the same notice. A buffer of one byte
    // spreads the two 0xFD bytes over several calls, which would repeat a notice given per call.
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--unrepresentable=transliterate"},
          std::vector<std::string>{"--flags=0x4000", "--buffer-size=1"}}) {
        const RunResult r = echo(options, "\xFD"
                                          "ab\xFD");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "?ab?");
        const size_t first = r.err.find(notice);
        EXPECT_NE(first, std::string::npos) << r.err;
        // Searches again from just after the first match, so a second notice fails the test.
        // Should the first search have found nothing, first + 1 wraps round to 0 and this search
        // finds nothing either, leaving a single failure to read.
        EXPECT_EQ(r.err.find(notice, first + 1), std::string::npos) << r.err;
    }
    const RunResult verbose = echo({"-v", "--unrepresentable=transliterate"}, "\xFD");
    EXPECT_TRUE(contains(verbose.err, notice)) << verbose.err;
    EXPECT_TRUE(contains(verbose.err, "1 byte of input belonged to characters that ECHO-B cannot "
                                      "represent (replaced: no transliteration plug-in)\n"))
        << verbose.err;

    // Here 0xFD is replaced as well, but nobody asked for transliteration, so the missing plug-in
    // must not be mentioned.
    const RunResult asked_not = echo({"-v"}, "\xFD");
    EXPECT_FALSE(contains(asked_not.err, "transliteration")) << asked_not.err;
}

// Only UTF-8 input has its byte order mark dropped.
TEST(Icvconv, BytesOfAByteOrderMarkStayInInputOfAnotherEncoding) {
    // EF BB BF is the byte order mark in UTF-8, but in ECHO-A these are three ordinary bytes, and
    // dropping them would lose data. The literal is split because the "a" would otherwise be read
    // as part of the last escape.
    const RunResult r = echo({}, "\xEF\xBB\xBF"
                                 "a");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xEF\xBB\xBF"
                     "a");
}

// Characters replaced for want of a code once went without a word and exit status 0.
TEST(IcvconvLossy, ReplacedCharactersFailTheRunUnlessTheUserChoseWhatBecomesOfThem) {
    const std::string input = "\xFD"
                              "ab\xFD";
    const std::string told = "icvconv: replaced 2 characters that ECHO-B cannot represent with "
                             "its replacement character; --unrepresentable or -c chooses";
    // None of these options says what becomes of unrepresentable characters. --illegal concerns
    // other trouble, "ECHO-B//" has an empty suffix, and 0x0102 holds only the two bits of
    // --illegal=discard and --illegal=replace.
    for (const std::vector<std::string> &options : {std::vector<std::string>{},
                                                    {"--buffer-size=1"},
                                                    {"--illegal=discard"},
                                                    {"-t", "ECHO-B//"},
                                                    {"--flags=0x0102"}}) {
        // back() must not be called on an empty vector, and the first option list is empty.
        SCOPED_TRACE(options.empty() ? "" : options.back());
        const RunResult r = echo(options, input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "?ab?");
        EXPECT_TRUE(contains(r.err, told)) << r.err;
    }
    // Each of these is a choice by the user, so the run succeeds without the message.
    // --unrepresentable=replace gives the same flag word, 0x0000, as no option at all, so the
    // program cannot decide from the flags alone; it has to know that the option was given.
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--unrepresentable=replace"},
          {"--unrepresentable=hex"},
          {"-c"},
          {"-t", "ECHO-B//IGNORE"},
          {"-t", "ECHO-B//TRANSLIT"},
          {"--flags=0x0800"},
          {"--flags=0x1000"}}) {
        SCOPED_TRACE(options.back());
        const RunResult r = echo(options, input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(contains(r.err, "icvconv: replaced")) << r.err;
    }

    // The output is whole: an -o file takes it.
    const ScratchDirectory dir;
    // Status 1 does not always mean that the output is discarded. Illegal input leaves the old
    // file in place, while a run that only replaced characters puts its complete output there and
    // still reports the loss.
    write_file(dir.file("out"), "old");
    const RunResult to_file = echo({"-o", dir.file("out")}, input);
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(read_file(dir.file("out")), "?ab?");
    EXPECT_TRUE(contains(to_file.err, told)) << to_file.err;

    // A single replacement has to be worded in the singular.
    const RunResult one = echo({}, "x\xFD");
    EXPECT_TRUE(contains(one.err, "replaced 1 character that ECHO-B")) << one.err;
}

TEST(IcvconvProgress, EndsWithTheTotalOnAPlainStream) {
    const ScratchDirectory dir;
    write_file(dir.file("in"), std::string(3000, 'x'));
    const RunResult from_file = icvconv(with_pair({"--progress", dir.file("in")}));
    EXPECT_EQ(from_file.status, 0);
    // 3000 / 1024 is 2.93, shown as 2.9 KiB. Standard error is no terminal here, so the line ends
    // in a newline and no carriage return may appear.
    EXPECT_TRUE(from_file.err.ends_with("icvconv: 2.9 KiB of 2.9 KiB (100%)\n")) << from_file.err;
    EXPECT_FALSE(contains(from_file.err, "\r"));

    // A device has no size to count against.
    const RunResult from_device =
        icvconv(with_pair({"--progress"}), RunOptions{.stdin_file = "/dev/null"});
    EXPECT_EQ(from_device.status, 0);
    // The whole of standard error is compared, so a total or percentage, for which a device offers
    // no basis, would fail the test.
    EXPECT_EQ(from_device.err, "icvconv: 0 bytes read\n");
}

// Runs icvconv with standard error on a pseudo-terminal and returns what the terminal
// showed.
std::string terminal_stderr(const std::vector<std::string> &args, const std::string &input_file) {
    std::vector<std::string> arg_strings{ICVCONV_PATH};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers are taken only once arg_strings is complete. Adding a string later could
    // reallocate the vector and leave earlier pointers dangling.
    for (std::string &a : arg_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string module_env = "ICV_MODULE_DIR=" + test_modules;
    // The module directory is the child's whole environment, so nothing set where the tests run
    // can change the result.
    char *envp[] = {module_env.data(), nullptr};

    int terminal = -1;
    // forkpty makes the new terminal the child's standard input, output and error. The argument
    // and environment arrays are built before it because allocating memory between fork and exec
    // is not async-signal-safe.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int in = open(input_file.c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        // Takes input and output off the terminal again, so that only standard error is left on it
        // and the text read below contains nothing else.
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp);
        // Reached only if execve failed. _exit skips the exit handlers and stream buffers copied
        // from the test process, and the status 127 fails the check made after waitpid.
        _exit(127);
    }
    EXPECT_GT(pid, 0) << std::strerror(errno);
    if (pid < 0)
        return {};
    std::string shown;
    char buffer[4096];
    // The terminal is drained before the child is waited for. In the other order, a child that
    // filled the terminal's buffer would block on writing while the parent blocked on waiting.
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0)
            shown.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO once the child has closed its side
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    return shown;
}

// The input arrives as "-", yet the total is known because standard input is a regular file. The
// leading carriage return puts the final line over the previous one; without it each update would
// follow the last on the same line.
TEST(IcvconvProgress, RewritesItsLineInPlaceOnATerminal) {
    const ScratchDirectory dir;
    write_file(dir.file("in"), std::string(3000, 'x'));
    const std::string shown = terminal_stderr(with_pair({"--progress", "-"}), dir.file("in"));
    // The terminal turns the final newline into CR LF.
    EXPECT_TRUE(shown.ends_with("\ricvconv: 2.9 KiB of 2.9 KiB (100%)\r\n")) << shown;
}

TEST(IcvconvHelp, DescribesEveryOption) {
    const RunResult r = icvconv({"--help"});
    EXPECT_EQ(r.status, 0);
    // Options that take a choice are listed with each of their values, so removing one value from
    // the help fails the test even if the option itself is still described. The last three entries
    // are not options but parts of the text a user needs.
    for (const char *option : {"--from-code",
                               "--to-code",
                               "--output",
                               "--list",
                               "--discard",
                               "--illegal=stop",
                               "--illegal=discard",
                               "--illegal=replace",
                               "--illegal=hex",
                               "--unrepresentable=replace",
                               "--unrepresentable=discard",
                               "--unrepresentable=hex",
                               "--unrepresentable=transliterate",
                               "--restore-hex",
                               "--skip-nul",
                               "--flags",
                               "--verbose",
                               "--progress",
                               "--buffer-size",
                               "--keep-bom",
                               "--help",
                               "--version",
                               "Exit status",
                               "ICV_MODULE_DIR",
                               "Examples:"})
        EXPECT_TRUE(contains(r.out, option)) << option;
}

// Every long option of --help, written as the manual page writes it (groff's "\-").
TEST(IcvconvHelp, TheManualPageDescribesEveryOptionOfTheHelp) {
    const std::string help = icvconv({"--help"}).out;
    const std::string page = read_file(ICVCONV_MAN_PAGE);
    // Collects option names from the help text itself, so an option added there is checked against
    // the manual page without a change here. The search resumes two characters on, past the dashes
    // just found.
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < help.size() &&
               (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        // The name stops at the first character that is neither a letter, a digit nor a hyphen, so
        // "--illegal=stop" is looked up as "--illegal".
        std::string option = help.substr(at, end - at);
        // Not the dashes inside an escape such as IL--XX.
        if (option.size() <= 2 ||
            (at > 0 && std::isalnum(static_cast<unsigned char>(help[at - 1]))))
            continue;
        // Rewrites each hyphen as the page has it: "--skip-nul" becomes "\-\-skip\-nul". Searching
        // for the plain form would not match the escaped text.
        std::string in_page;
        for (const char c : option)
            in_page += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_TRUE(contains(page, in_page)) << option;
    }
    for (const char *section : {".SH EXIT STATUS", ".SH EXAMPLES", ".SH ENVIRONMENT"})
        EXPECT_TRUE(contains(page, section)) << section;
}

TEST(IcvconvHelp, VersionIsTheProjects) {
    const RunResult r = icvconv({"--version"});
    EXPECT_EQ(r.status, 0);
    // The entire output is compared, so the version must be the one the build defines, and the
    // licence line belongs to the expected text.
    EXPECT_EQ(r.out, std::string("icvconv ") + ICV_PROJECT_VERSION + "\nLicense: MIT\n");
}

} // namespace
