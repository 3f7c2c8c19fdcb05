// The framework's C API against the test modules of test_module.cpp.
#include "icv/icv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Points the framework at one module directory for the life of a test.
class ModuleDirectory {
  public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may stop being valid once the variable changes.
    explicit ModuleDirectory(const char *directory) {
        if (const char *old = std::getenv("ICV_MODULE_DIR"))
            saved_ = old;
        setenv("ICV_MODULE_DIR", directory, 1);
    }
    // Puts back exactly what was there: a variable that was set, even to an empty string, is set
    // again, and one that was absent is removed.
    ~ModuleDirectory() {
        if (saved_)
            setenv("ICV_MODULE_DIR", saved_->c_str(), 1);
        else
            unsetenv("ICV_MODULE_DIR");
    }

  private:
    // Holds no value when the variable was not set at construction, which is kept apart from being
    // set to an empty string.
    std::optional<std::string> saved_;
};

// The outcome of one call, with errno captured beside the result and the input position turned
// into a count of bytes taken.
struct Conversion {
    size_t result;
    int error;
    size_t consumed;
    std::string output;
};

// One icv_convert call over `input` with `room` bytes of output, exactly sized so that
// AddressSanitizer sees an overrun.
Conversion convert(icv_conv *cd, std::string input, size_t room) {
    std::vector<char> out(room);
    char *in = input.data();
    size_t inleft = input.size();
    char *o = out.data();
    size_t outleft = out.size();
    // Cleared first, so that an errno left by an earlier call cannot pass for one this conversion
    // set.
    errno = 0;
    const size_t result = icv_convert(cd, &in, &inleft, &o, &outleft);
    // Read at once, since building the returned strings may allocate and change errno.
    const int error = errno;
    // With input "abc" and room for 2 bytes, one byte stays in inleft, so consumed is 3 - 1 = 2;
    // the output is what lies between the buffer's start and the advanced pointer.
    return {result, error, input.size() - inleft, std::string(out.data(), o)};
}

// Reads an integer setting through icv_ctl. A failed request is recorded without ending the test,
// and the caller then gets whatever value holds, which starts at -1.
int get(icv_conv *cd, int request) {
    int value = -1;
    EXPECT_EQ(icv_ctl(cd, request, &value), 0);
    return value;
}

// Gives each test a fresh ECHO-A to ECHO-B conversion. The directory member is constructed before
// SetUp and destroyed after TearDown, so the environment variable is in place for the whole life
// of the conversion.
class EchoModule : public ::testing::Test {
  protected:
    void SetUp() override {
        cd_ = icv_open("ECHO-B", "ECHO-A", 0);
        ASSERT_NE(cd_, nullptr) << icv_last_error();
    }
    void TearDown() override { EXPECT_EQ(icv_close(cd_), 0); }

    ModuleDirectory directory_{ICV_TEST_MODULE_DIR};
    icv_conv *cd_ = nullptr;
};

TEST_F(EchoModule, ConvertsAndReturnsTheModulesResult) {
    // The literal is split because a hex escape takes every hex digit that follows, and c is one.
    // Each of the two 0xFD bytes comes out as a question mark and adds one to the result, hence 2.
    const Conversion c = convert(cd_,
                                 "ab\xFD"
                                 "c\xFD",
                                 16);
    EXPECT_EQ(c.result, 2u);
    EXPECT_EQ(c.output, "ab?c?");
    EXPECT_EQ(c.consumed, 5u);
}

struct ErrorCase {
    const char *name;
    std::string input;
    size_t room;
    int error;
    size_t consumed;
    std::string output;

    // GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
    // in place of the object's contents.
    friend void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }
};

class ErrnoPassthrough : public EchoModule, public ::testing::WithParamInterface<ErrorCase> {};

// The module's errno must come through unaltered, even one that iconv does not normally use such
// as EBADMSG, and what was converted before the stop must stay counted and written.
TEST_P(ErrnoPassthrough, ResultPointersAndErrnoAreTheModules) {
    const ErrorCase &e = GetParam();
    const Conversion c = convert(cd_, e.input, e.room);
    EXPECT_EQ(c.result, ICV_FAILED);
    EXPECT_EQ(c.error, e.error) << std::strerror(c.error);
    EXPECT_EQ(c.consumed, e.consumed);
    EXPECT_EQ(c.output, e.output);
}

INSTANTIATE_TEST_SUITE_P(EchoModule, ErrnoPassthrough,
                         ::testing::Values(ErrorCase{"illegal", "ab\xFF", 8, EILSEQ, 2, "ab"},
                                           ErrorCase{"incomplete", "a\xFE", 8, EINVAL, 1, "a"},
                                           ErrorCase{"unusual_errno", "\xFC", 8, EBADMSG, 0, ""},
                                           ErrorCase{"output_full", "abc", 2, E2BIG, 2, "ab"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The flush writes 7 bytes. With room for 6 it must fail with E2BIG, leave the output pointer
// where it was and keep the flush pending, so that the second call, given 7, writes the whole text
// from the start of the buffer.
TEST_F(EchoModule, NullInputFlushesThroughTheModule) {
    EXPECT_EQ(convert(cd_, "\x0E", 8).output, "\x0E");
    std::vector<char> out(7);
    char *o = out.data();
    size_t outleft = 6;
    errno = 0;
    EXPECT_EQ(icv_convert(cd_, nullptr, nullptr, &o, &outleft), ICV_FAILED);
    EXPECT_EQ(errno, E2BIG);
    outleft = 7;
    EXPECT_EQ(icv_convert(cd_, nullptr, nullptr, &o, &outleft), 0u);
    EXPECT_EQ(std::string(out.data(), o), "[flush]");
}

// A flag set through icv_ctl must be readable again, and a request the module does not know gives
// -1 with ENOTSUP.
TEST_F(EchoModule, CtlReachesTheModule) {
    int flags = NON_ID_DISCARD;
    EXPECT_EQ(icv_ctl(cd_, CTL_SET_FLAGS, &flags), 0);
    EXPECT_EQ(get(cd_, CTL_GET_FLAGS), NON_ID_DISCARD);
    errno = 0;
    EXPECT_EQ(icv_ctl(cd_, 99, &flags), -1);
    EXPECT_EQ(errno, ENOTSUP);
}

// The auxiliary status tells which way the module was opened: 0 when the flags are zero, 1
// otherwise. The flags must arrive with all 32 bits, so the int read back is cast to unsigned
// before it is compared with 0xFFFFFFFF.
TEST(IcvOpen, FlagsChooseTheOpenEntryPoint) {
    const ModuleDirectory directory(ICV_TEST_MODULE_DIR);
    for (const unsigned flags : {0u, unsigned{SKIP_NUL}, 0xFFFFFFFFu}) {
        SCOPED_TRACE(flags);
        icv_conv *cd = icv_open("ECHO-B", "ECHO-A", flags);
        ASSERT_NE(cd, nullptr) << icv_last_error();
        EXPECT_EQ(get(cd, CTL_GET_AUX_STATUS), flags != 0 ? 1 : 0);
        EXPECT_EQ(static_cast<unsigned>(get(cd, CTL_GET_FLAGS)), flags);
        icv_close(cd);
    }
}

TEST(IcvOpen, NullDescriptorIsEbadf) {
    int value = 0;
    char *in = nullptr;
    size_t left = 0;
    errno = 0;
    EXPECT_EQ(icv_convert(nullptr, &in, &left, &in, &left), ICV_FAILED);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(icv_ctl(nullptr, CTL_GET_FLAGS, &value), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(icv_close(nullptr), -1);
    EXPECT_EQ(errno, EBADF);
}

// One failing open from the encoding named in from to ECHO-B. Each string in message_parts must
// occur somewhere in the error message, in whatever order.
struct OpenFailure {
    const char *name;
    const char *directory;
    const char *from;
    int error;
    std::vector<std::string> message_parts;

    friend void PrintTo(const OpenFailure &f, std::ostream *os) { *os << f.name; }
};

class IcvOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(IcvOpenFailure, SetsErrnoAndExplains) {
    const OpenFailure &f = GetParam();
    const ModuleDirectory directory(f.directory);
    errno = 0;
    EXPECT_EQ(icv_open("ECHO-B", f.from, 0), nullptr);
    EXPECT_EQ(errno, f.error) << std::strerror(errno);
    // Copied here, before the string conversion below fails too and may replace the message.
    const std::string message = icv_last_error();
    for (const std::string &part : f.message_parts)
        EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks: " << part;

    // The string form loads the module the same way and fails the same way.
    char out[8];
    size_t inlen = 1;
    size_t outlen = sizeof out;
    errno = 0;
    EXPECT_EQ(icv_convert_string("ECHO-B", f.from, "a", &inlen, out, &outlen, 0), ICV_FAILED);
    EXPECT_EQ(errno, f.error);
}

// A std::string, so that the cases below can append file names with +; the macro is a literal and
// joins only with neighbouring literals.
const std::string test_dir = ICV_TEST_MODULE_DIR;

// The errno separates three kinds of failure: EINVAL when no module is found for the pair or the
// directory is absent, ELIBBAD when the file exists but cannot be used, and the module's own
// errno, here EMFILE, when its open fails. The case names become parts of test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modules, IcvOpenFailure,
    ::testing::Values(OpenFailure{"no_module",
                                  ICV_TEST_MODULE_DIR,
                                  "NOWHERE",
                                  EINVAL,
                                  {"\"NOWHERE\"", "\"ECHO-B\"", test_dir, "NOWHERE%ECHO-B.so"}},
                      OpenFailure{"missing_directory",
                                  ICV_TEST_MODULE_DIR "/absent",
                                  "ECHO-A",
                                  EINVAL,
                                  {test_dir + "/absent", "\"ECHO-A\"", std::strerror(ENOENT)}},
                      OpenFailure{"wrong_version",
                                  ICV_TEST_MODULE_DIR,
                                  "VERSION2",
                                  ELIBBAD,
                                  {test_dir + "/VERSION2%ECHO-B.so", "interface version 2"}},
                      OpenFailure{"missing_entry_point",
                                  ICV_TEST_MODULE_DIR,
                                  "NO-CTL",
                                  ELIBBAD,
                                  {"NO-CTL%ECHO-B.so", "_icv_iconvctl", "undefined symbol"}},
                      OpenFailure{"unresolved_symbol",
                                  ICV_TEST_MODULE_DIR,
                                  "UNRESOLVED",
                                  ELIBBAD,
                                  {"UNRESOLVED%ECHO-B.so", "icv_test_symbol_that_nothing_defines"}},
                      OpenFailure{"not_a_shared_object",
                                  ICV_TEST_MODULE_DIR,
                                  "GARBAGE",
                                  ELIBBAD,
                                  {"cannot load", "GARBAGE%ECHO-B.so"}},
                      OpenFailure{"module_open_fails",
                                  ICV_TEST_MODULE_DIR,
                                  "OPEN-FAILS",
                                  EMFILE,
                                  {"OPEN-FAILS%ECHO-B.so", std::strerror(EMFILE)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IcvOpen, EncodingAliasesFindTheModule) {
    const ModuleDirectory directory(ICV_ALIAS_MODULE_DIR);
    for (const char *from : {"UTF-8", "UTF8", "utf-8", "Utf8"}) {
        for (const char *to : {"ISO2022-KR", "ISO-2022-KR", "ISO2022KR", "CSISO2022KR",
                               "iso-2022-kr", "csISO2022KR"}) {
            SCOPED_TRACE(std::string(from) + " -> " + to);
            icv_conv *cd = icv_open(to, from, 0);
            // A failed open does not end the loop: the remaining spellings are still tried, and
            // icv_close accepts the null with an EBADF result.
            EXPECT_NE(cd, nullptr) << icv_last_error();
            icv_close(cd);
        }
    }
    // Near misses must not match: an unknown source, another target of the same family, the known
    // pair the wrong way round, and an empty name.
    for (const auto &[from, to] :
         std::vector<std::pair<const char *, const char *>>{{"UTF-16", "ISO2022-KR"},
                                                            {"UTF-8", "ISO-2022-JP"},
                                                            {"ISO2022-KR", "UTF-8"},
                                                            {"", "ISO2022-KR"}}) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        errno = 0;
        EXPECT_EQ(icv_open(to, from, 0), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
}

TEST(IcvOpen, NullNamesAreEinval) {
    const ModuleDirectory directory(ICV_TEST_MODULE_DIR);
    errno = 0;
    EXPECT_EQ(icv_open(nullptr, "ECHO-A", 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(icv_open("ECHO-B", nullptr, 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// The string form takes lengths in and gives back what is left: inlen becomes the unread input and
// outlen the unused room.
TEST(IcvConvertString, UsesTheModulesStringEntryPoint) {
    const ModuleDirectory directory(ICV_TEST_MODULE_DIR);
    const std::string input = "\x0E\xFB\xFD";
    char out[32];
    size_t inlen = input.size();
    size_t outlen = sizeof out;
    EXPECT_EQ(icv_convert_string("ECHO-B", "ECHO-A", input.data(), &inlen, out, &outlen,
                                 ILLEGAL_REPLACE_CHAR),
              1u);
    EXPECT_EQ(inlen, 0u);
    // The 0xFB byte makes the module print the flags it was opened with, 0xFD becomes the counted
    // question mark, and the flush text is appended without a separate call. That is 1 + 12 + 1 +
    // 7 = 21 bytes, leaving 11 of 32. The literal is split so that the f of flags is not read as
    // part of the hex escape.
    EXPECT_EQ(std::string(out, sizeof out - outlen), "\x0E"
                                                     "flags=0x0002?[flush]");

    // Both lengths were overwritten by the first call and must be set again. Here the letter a is
    // taken and 0xFC stops the conversion, so one of the two bytes is left.
    inlen = 2;
    outlen = sizeof out;
    errno = 0;
    EXPECT_EQ(icv_convert_string("ECHO-B", "ECHO-A", "a\xFC", &inlen, out, &outlen, 0), ICV_FAILED);
    EXPECT_EQ(errno, EBADMSG);
    EXPECT_EQ(inlen, 1u);
}

// A callback for icv_list_pairs: context must point to a vector of strings, the names are copied
// into it, and returning 0 asks for the next pair.
int collect(const char *from, const char *to, void *context) {
    static_cast<std::vector<std::string> *>(context)->push_back(std::string(from) + "%" + to);
    return 0;
}

// The list goes by file names alone, so modules that fail to open, such as GARBAGE, appear in it
// as well.
TEST(IcvListPairs, ListsModuleFilesInNameOrder) {
    const ModuleDirectory directory(ICV_TEST_MODULE_DIR);
    std::vector<std::string> pairs;
    EXPECT_EQ(icv_list_pairs(collect, &pairs), 0);
    const std::vector<std::string> expected{"ECHO-A%ECHO-B",     "GARBAGE%ECHO-B",
                                            "NO-CTL%ECHO-B",     "OPEN-FAILS%ECHO-B",
                                            "UNRESOLVED%ECHO-B", "VERSION2%ECHO-B"};
    EXPECT_EQ(pairs, expected);
}

// The callback returns 7 on its second call. That value must come back as the function's result,
// and the count of 2 shows that no further pair was offered. The lambda captures nothing, as it
// must to convert to a function pointer, so it counts through context.
TEST(IcvListPairs, StopsWhenTheCallbackSaysSo) {
    const ModuleDirectory directory(ICV_TEST_MODULE_DIR);
    int calls = 0;
    const auto stop_at_second = [](const char *, const char *, void *context) {
        return ++*static_cast<int *>(context) == 2 ? 7 : 0;
    };
    EXPECT_EQ(icv_list_pairs(stop_at_second, &calls), 7);
    EXPECT_EQ(calls, 2);
}

TEST(IcvListPairs, MissingDirectoryFails) {
    const ModuleDirectory directory(ICV_TEST_MODULE_DIR "/absent");
    std::vector<std::string> pairs;
    errno = 0;
    EXPECT_EQ(icv_list_pairs(collect, &pairs), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(std::string(icv_last_error()).find(ICV_TEST_MODULE_DIR "/absent"), std::string::npos);
}

// The inner block ends the first override before the second begins. The later unsetenv runs while
// the second guard is alive, whose destructor still restores the value found before it.
TEST(IcvModuleDir, EnvironmentOverridesTheBuildTree) {
    {
        const ModuleDirectory directory("/some/where");
        EXPECT_STREQ(icv_module_dir(), "/some/where");
    }
    // These tests link the library in the build tree, so without an override (or with an
    // empty one) the framework uses the directory the build puts modules in.
    const ModuleDirectory directory("");
    EXPECT_STREQ(icv_module_dir(), ICV_BUILD_MODULE_DIR);
    unsetenv("ICV_MODULE_DIR");
    EXPECT_STREQ(icv_module_dir(), ICV_BUILD_MODULE_DIR);
}

// The second thread fails with a different message, which would replace this one if the two shared
// storage. The join makes sure that failure has happened before the comparison.
TEST(IcvLastError, IsKeptPerThread) {
    const ModuleDirectory directory(ICV_TEST_MODULE_DIR);
    ASSERT_EQ(icv_open("ECHO-B", "NOWHERE", 0), nullptr);
    const std::string mine = icv_last_error();
    std::thread([] { EXPECT_EQ(icv_open("ECHO-B", "VERSION2", 0), nullptr); }).join();
    EXPECT_EQ(icv_last_error(), mine);
}

TEST(IcvVersion, IsTheProjectVersion) {
    EXPECT_STREQ(icv_version(), ICV_PROJECT_VERSION);
}

} // namespace
