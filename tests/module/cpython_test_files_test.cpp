// CPython's own conversion test files for CP949 and EUC-KR (its test package's
// cjkencodings: a text in the encoding beside the same text in UTF-8), through our modules
// both ways. CPython's euc_kr writes a syllable outside KS X 1001 as its eight-byte
// composition (the filler A4D4 and three jamo) and reads it back as the syllable; here the
// plug-in makes that composition, and the reader takes it as the filler and the jamo.
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string file(const std::string &name) {
    std::ifstream f(std::string(ICV_CPYTHON_CJK_TEST_DIR "/") + name, std::ios::binary);
    EXPECT_TRUE(f) << name;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// UTF-8 to EUC-KR with an engine that loads the plug-in built in this tree.
const module_under_test &euckr_with_plugin() {
    static const module_under_test m(ICV_TEST_PLUGIN_MODULE_DIR "/UTF-8%EUC-KR.so");
    return m;
}

TEST(CpythonTestFiles, Cp949BothWays) {
    const std::string cp949 = file("cp949.txt");
    const std::string utf8 = file("cp949-utf8.txt");
    EXPECT_EQ(convert_at_once(built_module("CP949%UTF-8"), 0, cp949).out, utf8);
    EXPECT_EQ(convert_at_once(built_module("UTF-8%CP949"), 0, utf8).out, cp949);
}

// The text as we write it: CPython's, but for the five syllables that KS X 1001 places at
// C9FA to C9FE, which are codes here and compositions there.
std::string euckr_as_written_here(std::string text) {
    struct syllable {
        const char *composition;
        const char *code;
    };
    const syllable row_c9[] = {{"\xA4\xD4\xA4\xA9\xA4\xC9\xA4\xD4", "\xC9\xFA"},
                               {"\xA4\xD4\xA4\xB6\xA4\xC1\xA4\xD4", "\xC9\xFB"},
                               {"\xA4\xD4\xA4\xB6\xA4\xC6\xA4\xD4", "\xC9\xFC"},
                               {"\xA4\xD4\xA4\xB6\xA4\xD0\xA4\xD4", "\xC9\xFD"},
                               {"\xA4\xD4\xA4\xB9\xA4\xCB\xA4\xD4", "\xC9\xFE"}};
    for (const syllable &s : row_c9)
        for (size_t at = text.find(s.composition); at != std::string::npos;
             at = text.find(s.composition, at))
            text.replace(at, 8, s.code);
    return text;
}

TEST(CpythonTestFiles, EucKrWrittenWithTheCompositionsOfThePlugIn) {
    const std::string euckr = file("euc_kr.txt");
    const std::string utf8 = file("euc_kr-utf8.txt");
    const auto written = convert_at_once(euckr_with_plugin(), NON_ID_TRANSLITERATE, utf8);
    EXPECT_NE(euckr_as_written_here(euckr), euckr);
    EXPECT_EQ(written.out, euckr_as_written_here(euckr));
    // Read back, each composition is the filler and its jamo, which write the same bytes.
    const auto read = convert_at_once(built_module("EUC-KR%UTF-8"), 0, euckr);
    EXPECT_NE(read.out, utf8);
    EXPECT_EQ(convert_at_once(built_module("UTF-8%EUC-KR"), 0, read.out).out, euckr);
}

TEST(CpythonTestFiles, EucKrLinesWithoutCompositionsReadAsCpythonReadsThem) {
    std::istringstream euckr(file("euc_kr.txt"));
    std::istringstream utf8(file("euc_kr-utf8.txt"));
    std::string e, u;
    int compared = 0;
    while (std::getline(euckr, e) && std::getline(utf8, u)) {
        if (e.find("\xA4\xD4") != std::string::npos)
            continue;
        EXPECT_EQ(convert_at_once(built_module("EUC-KR%UTF-8"), 0, e).out, u);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

} // namespace
