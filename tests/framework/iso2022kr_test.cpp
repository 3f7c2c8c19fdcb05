// icvconv with the real conversion modules of the build tree: UTF-8 to ISO-2022-KR, and
// back where that module is built; the Korean family's modules by their names.
#include "icv/icv.h"
#include "one_call.h"
#include "run_program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

using icv_test::one_call;
using icv_test::read_file;
using icv_test::RunOptions;
using icv_test::RunResult;
using icv_test::ScratchDirectory;
using icv_test::write_file;

const std::string modules = ICV_BUILD_MODULE_DIR;
const std::string sample_path = ICV_SAMPLE_TEXT;
// examples/sample-ko.txt as CPython's iso2022_kr codec writes it (glibc's iconv writes the
// same bytes): text.encode('iso2022_kr').
const std::string reference_path = ICV_SAMPLE_REFERENCE;

RunResult icvconv(const std::vector<std::string> &args, RunOptions options = {}) {
    if (!options.module_dir)
        options.module_dir = modules;
    return icv_test::run_program(ICVCONV_PATH, args, options);
}

RunResult to_iso2022kr(std::vector<std::string> args, const std::string &input) {
    args.insert(args.begin(), {"-f", "UTF-8", "-t", "ISO-2022-KR"});
    return icvconv(args, RunOptions{.stdin_data = input});
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

const std::string designator = "\x1B$)C";
const std::string so = "\x0E";
const std::string si = "\x0F";

TEST(Iso2022kr, SampleMatchesAnIndependentEncoderAtEveryBufferSize) {
    const std::string reference = read_file(reference_path);
    for (const char *size : {"1", "2", "3", "5", "64", "65536"}) {
        SCOPED_TRACE(size);
        const RunResult r =
            icvconv({"-f", "UTF-8", "-t", "ISO-2022-KR", "--buffer-size", size, sample_path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == reference) << "output differs from " << reference_path;
    }
}

TEST(Iso2022kr, OutputFileHoldsTheConversion) {
    const ScratchDirectory dir;
    const RunResult r =
        icvconv({"-f", "utf8", "-t", "csISO2022KR", "-o", dir.file("sample.txt"), sample_path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(dir.file("sample.txt")) == read_file(reference_path));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"sample.txt"});
}

// Characters of the sample text in random order, with some that ISO-2022-KR lacks, so
// that buffers cut three-byte characters and shift runs everywhere.
std::string generated_text(size_t size) {
    const std::vector<std::string> pieces{"가", "힣", "東", "學", "市", "a", "Z", " ",
                                          "\n", "!",  "é",  "😀",  "、", "“", "3", "ㄱ"};
    std::mt19937 random(2024);
    std::string text;
    while (text.size() < size)
        text += pieces[random() % pieces.size()];
    return text + "한";
}

TEST(Iso2022kr, LargeInputThroughSmallBuffersEqualsOneCall) {
    const std::string input = generated_text(300'000);
    for (const unsigned flags : {0u, unsigned{NON_ID_REPLACE_HEX}}) {
        SCOPED_TRACE(flags);
        const std::string expected = one_call("UTF-8", "ISO2022-KR", input, flags, modules.c_str());
        ASSERT_TRUE(expected.ends_with(si));
        for (const char *size : {"1", "4", "5", "4096"}) {
            SCOPED_TRACE(size);
            const RunResult r = to_iso2022kr({"--buffer-size", size, "--unrepresentable=replace",
                                              "--flags", std::to_string(flags)},
                                             input);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == expected) << "output differs from one call over the input";
        }
    }
}

TEST(Iso2022kr, FlushReturnsToTheInitialShiftState) {
    for (const char *size : {"1", "65536"}) {
        SCOPED_TRACE(size);
        const RunResult r = to_iso2022kr({"--buffer-size", size}, "A가");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "A" + designator + so + "0!" + si);
    }
}

struct FlagCase {
    std::vector<std::string> options;
    std::string input;
    std::string output;
};

TEST(Iso2022kr, FlagOptionsReachTheModule) {
    const FlagCase cases[] = {
        {{"--illegal=hex"}, "a\xC3(", "aIL--C3("},
        {{"--illegal=replace"}, "a\xC3(", "a?("},
        {{"--illegal=discard"}, "a\xC3(", "a("},
        {{"--unrepresentable=hex"}, "é", "NI--C3NI--A9"},
        {{"--unrepresentable=discard"}, "aé", "a"},
        {{"--unrepresentable=replace"}, "é", "?"},
        {{"-c"}, "\xC3(é", "("},
        {{"--restore-hex=non-id"}, "NI--41", "A"},
        {{"--restore-hex=illegal"}, "IL--41", "A"},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.options.front() + " on " + c.input);
        const RunResult r = to_iso2022kr(c.options, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.output);
    }
}

TEST(Iso2022kr, IllegalInputStopsWithItsPosition) {
    const RunResult r = to_iso2022kr({}, "가\nA\xC3(b");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "icvconv: <stdin>:2:2: illegal input sequence at byte offset 5: "
                                "C3, followed by 28 62\n"))
        << r.err;
    EXPECT_EQ(r.out, designator + so + "0!" + si + "\nA");
}

// The column once counted bytes, and the bad bytes ran on into the ones after them.
TEST(Iso2022kr, IllegalInputIsShownApartFromWhatFollowsAtItsColumnInCharacters) {
    struct Case {
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {"한글 é\xFF", "<stdin>:1:5: illegal input sequence at byte offset 9: FF\n"},
        {"한\xE4\xB8"
         "ABCDEF",
         "<stdin>:1:2: illegal input sequence at byte offset 3: E4 B8, "
         "followed by 41 42 43 44 ...\n"},
        {"x\n\x80\x80",
         "<stdin>:2:1: illegal input sequence at byte offset 2: 80, followed by 80\n"},
        {"\xF0\x9F\x98"
         "!",
         "<stdin>:1:1: illegal input sequence at byte offset 0: F0 9F 98, "
         "followed by 21\n"},
    };
    for (const Case &c : cases) {
        const RunResult r = to_iso2022kr({}, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}

TEST(Iso2022kr, InputEndingInsideACharacterIsAnError) {
    for (const char *size : {"2", "65536"}) {
        SCOPED_TRACE(size);
        const RunResult r = to_iso2022kr({"--buffer-size", size}, "가\xEA\xB0");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "<stdin>:1:2: input ends inside a character at byte offset "
                                    "3: EA B0\n"))
            << r.err;
        // What was converted is kept and ends shifted in.
        EXPECT_EQ(r.out, designator + so + "0!" + si);
    }
}

TEST(Iso2022kr, VerboseCountsTheBytesOfUnrepresentableCharacters) {
    const RunResult r = to_iso2022kr({"--verbose", "--unrepresentable=replace"}, "é가😀");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "icvconv: 6 bytes of input belonged to characters that "
                                "ISO-2022-KR cannot represent\n"))
        << r.err;
}

// The fault: U+3400..U+3D2D were written as Hangul syllables, counted as identical.
TEST(Iso2022kr, VerboseCountsTheUnicode11HangulBlockAsUnrepresentable) {
    const RunResult r = to_iso2022kr({"--verbose", "--unrepresentable=replace"}, "㐀가");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "?" + designator + so + "0!" + si);
    EXPECT_TRUE(contains(r.err, "icvconv: 3 bytes of input belonged to characters that "
                                "ISO-2022-KR cannot represent\n"))
        << r.err;
}

// The fault: a null argument asserted in a debug build and crashed in a release build.
TEST(Iso2022kr, CtlWithoutAnArgumentIsEinval) {
    icv_conv *cd = icv_open("ISO-2022-KR", "UTF-8", 0);
    ASSERT_NE(cd, nullptr) << icv_last_error();
    for (int request : {CTL_GET_FLAGS, CTL_SET_FLAGS}) {
        errno = 0;
        EXPECT_EQ(icv_ctl(cd, request, nullptr), -1) << request;
        EXPECT_EQ(errno, EINVAL) << request;
    }
    EXPECT_EQ(icv_close(cd), 0);
}

// Calls that ran out of output room or stopped inside a character once dropped their
// counts: 106 or 184 bytes reported for 92 é, depending on the buffer size.
TEST(Iso2022kr, VerboseCountIsExactAtEveryBufferSize) {
    std::mt19937 random(2024);
    const std::vector<std::string> pieces{"한국어 ", "텍스트를", "변환합니다",
                                          "abc ",    "\n",       "가나다라마바사아자차카타파하"};
    std::string text;
    for (int e = 0; e < 92; ++e) {
        for (int i = 0; i < 300; ++i)
            text += pieces[random() % pieces.size()];
        text += "é";
    }
    const std::string expected =
        "icvconv: 184 bytes of input belonged to characters that ISO-2022-KR cannot represent\n";
    for (const char *size : {"1", "2", "7", "4096", "65536", "1048576"}) {
        for (const char *handling : {"--unrepresentable=replace", "--unrepresentable=hex"}) {
            SCOPED_TRACE(std::string(size) + " " + handling);
            const RunResult r = to_iso2022kr({"--verbose", "--buffer-size", size, handling}, text);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(contains(r.err, expected)) << r.err;
        }
    }
}

TEST(Iso2022kr, ListedInTheBuildTreeByDefault) {
    const RunResult r = icvconv({"-l"}, RunOptions{.module_dir = ""});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "UTF-8 -> ISO2022-KR\n")) << r.out;
}

// The fault: a setuid or setcap program linked with libicv loaded modules from the
// directory its user named in ICV_MODULE_DIR. The kernel marks such a program (AT_SECURE)
// when it runs as another user than the one who started it; only root can make a copy of
// icvconv setuid to another user, so the test needs root and a mount that honours setuid.
TEST(Iso2022kr, SetuidProgramIgnoresTheModuleDirectoryOfItsEnvironment) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a program setuid to another user";
    if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1)
        GTEST_SKIP() << "no_new_privs is set: the setuid bit would be ignored";
    const ScratchDirectory dir;
    struct statvfs fs {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &fs), 0);
    if (fs.f_flag & ST_NOSUID)
        GTEST_SKIP() << dir.path() << " is on a nosuid mount";

    const std::string program = dir.file("icvconv");
    std::filesystem::copy_file(ICVCONV_PATH, program);
    constexpr uid_t other_user = 65534; // nobody; any user but root
    ASSERT_EQ(chown(program.c_str(), other_user, other_user), 0) << std::strerror(errno);
    const std::string chosen = dir.file("chosen");
    const auto list = [&] {
        return icv_test::run_program(program, {"-l", "--verbose"},
                                     RunOptions{.module_dir = chosen});
    };
    ASSERT_EQ(chmod(program.c_str(), 04755), 0) << std::strerror(errno);
    // Not its exit status: LeakSanitizer cannot stop a process that runs as another user,
    // and fails it at exit. What it listed shows that it read the build tree's modules.
    const RunResult setuid = list();
    EXPECT_TRUE(contains(setuid.out, "UTF-8 -> ISO2022-KR\n")) << setuid.out;
    EXPECT_TRUE(contains(setuid.err, "conversion modules in " + modules + "\n")) << setuid.err;
    EXPECT_FALSE(contains(setuid.err, chosen)) << setuid.err;
    // The same copy without the bit takes the directory, so the run above tells them apart.
    ASSERT_EQ(chmod(program.c_str(), 0755), 0) << std::strerror(errno);
    const RunResult plain = list();
    EXPECT_TRUE(contains(plain.err, "conversion modules in " + chosen + "\n")) << plain.err;
}

TEST(Iso2022kr, EveryAliasSpellingFindsTheModule) {
    for (const char *from : {"UTF-8", "utf8", "UTF8"}) {
        for (const char *to : {"ISO-2022-KR", "iso2022kr", "CSISO2022KR", "ISO2022-KR"}) {
            SCOPED_TRACE(std::string(from) + " " + to);
            const RunResult r = icvconv({"-f", from, "-t", to}, RunOptions{.stdin_data = "가"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, designator + so + "0!" + si);
        }
    }
}

TEST(Iso2022krToUtf8, SampleRoundTrips) {
    if (!std::filesystem::exists(modules + "/ISO2022-KR%UTF-8.so"))
        GTEST_SKIP() << "the module ISO2022-KR%UTF-8.so is not built";
    const RunResult r =
        icvconv({"-f", "ISO-2022-KR", "-t", "UTF-8", "--buffer-size", "3", reference_path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == read_file(sample_path));
}

// Each name and alias of EUC-KR and CP949 reaches its module, and ISO-2022-KR and EUC-KR
// the direct pair, whatever their case.
TEST(KoreanNames, AliasesReachTheModules) {
    struct row {
        const char *from;
        const char *to;
        std::string input;
        std::string expected;
    };
    const std::string ga_euc = "\xB0\xA1";
    const std::string ttom_cp949 = "\x8C\x63";
    const row rows[] = {
        {"EUC-KR", "UTF-8", ga_euc, "가"},
        {"euckr", "utf8", ga_euc, "가"},
        {"csEUCKR", "UTF-8", ga_euc, "가"},
        {"UTF-8", "Euc-Kr", "가", ga_euc},
        {"CP949", "UTF-8", ttom_cp949, "똠"},
        {"uhc", "UTF-8", ttom_cp949, "똠"},
        {"UTF-8", "Windows-949", "똠", ttom_cp949},
        {"iso-2022-kr", "EUCKR", designator + so + "0!" + si, ga_euc},
        {"EUC-KR", "csISO2022KR", ga_euc, designator + so + "0!" + si},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.from) + " " + r.to);
        const RunResult run =
            icvconv({"-f", r.from, "-t", r.to}, RunOptions{.stdin_data = r.input});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, r.expected);
    }
}

TEST(KoreanNames, ListedAmongOurPairs) {
    const RunResult r = icvconv({"-l"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string ours = r.out.substr(0, r.out.find("\nThe platform's"));
    for (const char *pair : {"CP949 -> UTF-8\n", "EUC-KR -> ISO2022-KR\n", "EUC-KR -> UTF-8\n",
                             "ISO2022-KR -> EUC-KR\n", "UTF-8 -> CP949\n", "UTF-8 -> EUC-KR\n"})
        EXPECT_TRUE(contains(ours, pair)) << pair << " in\n" << ours;
}

} // namespace
