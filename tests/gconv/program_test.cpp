// glibc's iconv(1) on the gconv modules of the build tree, byte for byte against icvconv
// with the same flags, on the sample and on large real texts.
#include "framework/run_program.h"
#include "gconv/names.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using icv_test::read_file;
using icv_test::RunOptions;
using icv_test::RunResult;
using icv_test::ScratchDirectory;
using icv_test::write_file;

const std::string GLIBC_ICONV = "/usr/bin/iconv";

// The program runs with GCONV_PATH naming gconv_dir. A module built with GCC's sanitizers
// needs their runtime first in the program, which /usr/bin/iconv lacks: it is preloaded,
// without leak checks, since the program never closes its descriptor (the in-process
// tests check our modules for leaks).
RunResult glibc_iconv(const std::string &gconv_dir, const std::vector<std::string> &args,
                      RunOptions options = {}) {
    std::vector<std::string> command = {"GCONV_PATH=" + gconv_dir};
#ifdef ICV_SANITIZER_RUNTIME
    command.push_back(std::string("LD_PRELOAD=") + ICV_SANITIZER_RUNTIME);
    command.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    command.push_back(GLIBC_ICONV);
    command.insert(command.end(), args.begin(), args.end());
    return icv_test::run_program("/usr/bin/env", command, options);
}

RunResult icvconv(const std::string &module_dir, const std::vector<std::string> &args,
                  RunOptions options = {}) {
    options.module_dir = module_dir;
    return icv_test::run_program(ICVCONV_PATH, args, options);
}

void skip_unless_glibc_loads_our_modules() {
#ifdef ICV_SANITIZER_UNLOADABLE
    GTEST_SKIP() << "a module built with clang's sanitizers leaves their runtime to the "
                    "program, and /usr/bin/iconv has none: it cannot load the module";
#endif
    if (!std::filesystem::exists(GLIBC_ICONV))
        GTEST_SKIP() << GLIBC_ICONV << " is not installed";
}

// One of our names with its suffixes and the icvconv options of the same flags.
struct Behaviour {
    const char *name;
    std::vector<std::string> iconv_options;
    std::vector<std::string> icvconv_options;
    bool stops_on_illegal_input;
};

// icvconv fails on characters replaced for want of a code unless told to replace them.
const Behaviour BEHAVIOURS[] = {
    {"ISO-2022-KR-ICV", {}, {"--unrepresentable=replace"}, true},
    {"ISO-2022-KR-ICV", {"-c"}, {"-c"}, false},
    {"ISO-2022-KR-ICV//IGNORE", {}, {"-c"}, false},
    {"ISO-2022-KR-ICV-REPLACE", {}, {"--illegal=replace", "--unrepresentable=replace"}, false},
    {"ISO-2022-KR-ICV-HEX", {}, {"--illegal=hex", "--unrepresentable=hex"}, false},
    {"ISO-2022-KR-ICV-HEX//IGNORE", {}, {"--illegal=hex", "--unrepresentable=hex", "-c"}, false},
    {"ISO-2022-KR-ICV-RESTORE",
     {},
     {"--restore-hex=illegal,non-id", "--unrepresentable=replace"},
     true},
    {"ISO-2022-KR-ICV-TRANSLIT", {}, {"--unrepresentable=transliterate"}, true},
};

// The texts: the sample; the Korean text of the message catalogs installed here (made by the
// benchmark's corpus script); and the catalogs' files as they are, with their binary
// headers, NULs and characters ISO-2022-KR lacks.
class Texts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDirectory();
        const RunResult made =
            icv_test::run_program("/usr/bin/env", {"python3", ICV_CORPUS_SCRIPT, dir_->path()}, {});
        corpora_ = made.status == 0;
        std::string raw;
        for (const auto &entry : std::filesystem::directory_iterator(ICV_CATALOG_DIR))
            if (entry.path().extension() == ".mo" && raw.size() < (1u << 20))
                raw += read_file(entry.path());
        write_file(dir_->file("catalogs.bin"), raw);
        // ISO-2022-KR carries ESC, SO and SI only as its own functions.
        std::erase_if(raw, [](char c) { return c == 0x1b || c == 0x0e || c == 0x0f; });
        write_file(dir_->file("catalogs-without-shift-bytes.bin"), raw);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        skip_unless_glibc_loads_our_modules();
        if (!corpora_)
            GTEST_SKIP() << "no Korean message catalogs in " ICV_CATALOG_DIR;
    }
    static std::vector<std::string> utf8_texts() {
        return {ICV_SAMPLE_TEXT, dir_->file("mixed.txt"), dir_->file("catalogs.bin")};
    }
    static std::string file(const std::string &name) { return dir_->file(name); }

  private:
    static inline ScratchDirectory *dir_ = nullptr;
    static inline bool corpora_ = false;
};

TEST_F(Texts, ToIso2022krEachNameIsIcvconvWithTheSameFlags) {
    for (const std::string &text : utf8_texts()) {
        for (const Behaviour &b : BEHAVIOURS) {
            SCOPED_TRACE(text + " to " + b.name + (b.iconv_options.empty() ? "" : " -c"));
            std::vector<std::string> args = b.iconv_options;
            args.insert(args.end(), {"-f", "UTF-8", "-t", b.name, text});
            const RunResult ours = glibc_iconv(ICV_GCONV_DIR, args);
            std::vector<std::string> icv_args = b.icvconv_options;
            icv_args.insert(icv_args.end(), {"-f", "UTF-8", "-t", "ISO-2022-KR", text});
            const RunResult theirs = icvconv(ICV_MODULE_DIR, icv_args);
            const bool bad = text == file("catalogs.bin") && b.stops_on_illegal_input;
            if (bad) {
                EXPECT_NE(ours.status, 0);
                EXPECT_NE(theirs.status, 0);
                continue;
            }
            EXPECT_EQ(ours.status, 0) << ours.err;
            EXPECT_EQ(theirs.status, 0) << theirs.err;
            EXPECT_TRUE(ours.out == theirs.out)
                << ours.out.size() << " bytes against " << theirs.out.size();
        }
    }
}

TEST_F(Texts, FromIso2022krEachNameIsIcvconvWithTheSameFlags) {
    for (const std::string &text : utf8_texts()) {
        // ISO-2022-KR text with hex escapes for whatever it could not carry.
        const RunResult kr = icvconv(ICV_MODULE_DIR, {"--illegal=hex", "--unrepresentable=hex",
                                                      "-f", "UTF-8", "-t", "ISO-2022-KR", text});
        ASSERT_EQ(kr.status, 0);
        const std::string kr_file = file("input.iso2022kr");
        write_file(kr_file, kr.out);
        for (const Behaviour &b : BEHAVIOURS) {
            SCOPED_TRACE(text + " from " + b.name);
            std::string name = b.name;
            std::vector<std::string> icv_options = b.icvconv_options;
            // glibc takes suffixes from the target only.
            if (name.find("//") != std::string::npos) {
                name = name.substr(0, name.find("//"));
                icv_options.pop_back();
            }
            std::vector<std::string> args = b.iconv_options;
            args.insert(args.end(), {"-f", name, "-t", "UTF-8", kr_file});
            const RunResult ours = glibc_iconv(ICV_GCONV_DIR, args);
            icv_options.insert(icv_options.end(), {"-f", "ISO-2022-KR", "-t", "UTF-8", kr_file});
            const RunResult theirs = icvconv(ICV_MODULE_DIR, icv_options);
            EXPECT_EQ(ours.status, theirs.status) << ours.err;
            EXPECT_TRUE(ours.out == theirs.out)
                << ours.out.size() << " bytes against " << theirs.out.size();
        }
    }
}

// The escapes going one way come back as the bytes they stand for the other way.
TEST_F(Texts, HexEscapesComeBackAsTheirBytes) {
    const std::string text = file("catalogs-without-shift-bytes.bin");
    const RunResult kr =
        glibc_iconv(ICV_GCONV_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV-HEX", text});
    ASSERT_EQ(kr.status, 0) << kr.err;
    const RunResult back =
        glibc_iconv(ICV_GCONV_DIR, {"-f", "ISO-2022-KR-ICV-RESTORE", "-t", "UTF-8"},
                    RunOptions{.stdin_data = kr.out});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == read_file(text));
}

// Through glibc's INTERNAL form (from UTF-16 here) the escapes are those from UTF-8, and
// they come back as the characters.
TEST_F(Texts, HexEscapesThroughGlibcsInternalFormAreThoseFromUtf8) {
    const std::string text = file("unrepresentable.txt");
    const RunResult utf16 = glibc_iconv(ICV_GCONV_DIR, {"-f", "UTF-8", "-t", "UTF-16LE", text});
    ASSERT_EQ(utf16.status, 0) << utf16.err;
    const RunResult kr = glibc_iconv(ICV_GCONV_DIR, {"-f", "UTF-16LE", "-t", "ISO-2022-KR-ICV-HEX"},
                                     RunOptions{.stdin_data = utf16.out});
    ASSERT_EQ(kr.status, 0) << kr.err;
    const RunResult from_utf8 =
        glibc_iconv(ICV_GCONV_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV-HEX", text});
    EXPECT_TRUE(kr.out == from_utf8.out)
        << kr.out.size() << " bytes against " << from_utf8.out.size();
    const RunResult back =
        glibc_iconv(ICV_GCONV_DIR, {"-f", "ISO-2022-KR-ICV-RESTORE", "-t", "UTF-16LE"},
                    RunOptions{.stdin_data = kr.out});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == utf16.out);
}

// ---- The program's own reports ---------------------------------------------------------

TEST(GlibcIconv, ListsEveryNameOfOurs) {
    skip_unless_glibc_loads_our_modules();
    const RunResult listed = glibc_iconv(ICV_GCONV_DIR, {"-l"});
    ASSERT_EQ(listed.status, 0);
    for (size_t e = 0; e < icv_gconv::ENCODING_COUNT; ++e) {
        for (size_t b = 0; b < icv_gconv::BEHAVIOUR_COUNT; ++b) {
            const std::string name =
                std::string(icv_gconv::ENCODINGS[e]->name) + icv_gconv::BEHAVIOURS[b].suffix + "//";
            EXPECT_NE(listed.out.find("\n" + name + "\n"), std::string::npos) << name;
        }
    }
}

TEST(GlibcIconv, ReportsTheByteOfIllegalInputAndACutCharacter) {
    skip_unless_glibc_loads_our_modules();
    const RunResult illegal = glibc_iconv(ICV_GCONV_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV"},
                                          RunOptions{.stdin_data = "abc\xea\xb0\x80\x80z"});
    EXPECT_EQ(illegal.status, 1);
    EXPECT_NE(illegal.err.find("illegal input sequence at position 6"), std::string::npos)
        << illegal.err;
    const RunResult cut = glibc_iconv(ICV_GCONV_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV"},
                                      RunOptions{.stdin_data = "abc\xea\xb0"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("incomplete character"), std::string::npos) << cut.err;
}

// ---- Transliteration through the plug-in -----------------------------------------------

// Characters the plug-in rewrites: é, 똠 (a syllable outside KS X 1001), an em dash, ﬁ.
const std::string TRANSLITERATED = "caf\xc3\xa9 \xeb\x98\xa0 \xe2\x80\x94 \xef\xac\x81\n";

TEST(Transliteration, TranslitNameUsesThePluginAsIcvconvDoes) {
    skip_unless_glibc_loads_our_modules();
    const RunOptions in{.stdin_data = TRANSLITERATED};
    const RunResult ours =
        glibc_iconv(ICV_GCONV_PLUGIN_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV-TRANSLIT"}, in);
    const RunResult theirs =
        icvconv(ICV_PLUGIN_MODULE_DIR,
                {"--unrepresentable=transliterate", "-f", "UTF-8", "-t", "ISO-2022-KR"}, in);
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.out, theirs.out);
    const RunResult plain =
        glibc_iconv(ICV_GCONV_PLUGIN_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV"}, in);
    EXPECT_NE(ours.out, plain.out);
}

// glibc marks //TRANSLIT only on steps that read its INTERNAL form: from UTF-16 the
// suffix reaches our step, from UTF-8 (a step of its own) it cannot.
TEST(Transliteration, TranslitSuffixReachesOurStepOnlyThroughGlibcsInternalForm) {
    skip_unless_glibc_loads_our_modules();
    const RunResult utf16 = glibc_iconv(ICV_GCONV_PLUGIN_DIR, {"-f", "UTF-8", "-t", "UTF-16LE"},
                                        RunOptions{.stdin_data = TRANSLITERATED});
    ASSERT_EQ(utf16.status, 0);
    const RunResult through_internal =
        glibc_iconv(ICV_GCONV_PLUGIN_DIR, {"-f", "UTF-16LE", "-t", "ISO-2022-KR-ICV//TRANSLIT"},
                    RunOptions{.stdin_data = utf16.out});
    const RunResult named =
        glibc_iconv(ICV_GCONV_PLUGIN_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV-TRANSLIT"},
                    RunOptions{.stdin_data = TRANSLITERATED});
    EXPECT_EQ(through_internal.out, named.out);
    const RunResult direct =
        glibc_iconv(ICV_GCONV_PLUGIN_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV//TRANSLIT"},
                    RunOptions{.stdin_data = TRANSLITERATED});
    const RunResult plain =
        glibc_iconv(ICV_GCONV_PLUGIN_DIR, {"-f", "UTF-8", "-t", "ISO-2022-KR-ICV"},
                    RunOptions{.stdin_data = TRANSLITERATED});
    EXPECT_EQ(direct.out, plain.out);
}

} // namespace
