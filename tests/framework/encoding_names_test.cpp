/*
 * Checks how the spellings of an encoding's name come down to one canonical name, and how two such
 * names make up a module's file name. The file name is FROM%TO.so, built from canonical names, so
 * aliases of a pair lead to the same file. Parsing is the way back and refuses whatever does not
 * have exactly that form.
 */
#include "framework/encoding_names.h"

#include <gtest/gtest.h>

namespace {

TEST(CanonicalName, MapsAliasesAndUpperCasesTheRest) {
    const std::pair<const char *, const char *> cases[] = {
        {"utf8", "UTF-8"},
        {"UTF-8", "UTF-8"},
        {"Utf-8", "UTF-8"},
        {"iso-2022-kr", "ISO2022-KR"},
        {"ISO2022KR", "ISO2022-KR"},
        {"csISO2022KR", "ISO2022-KR"},
        {"ISO2022-KR", "ISO2022-KR"},
        {"euc-kr", "EUC-KR"},
        {"EucKr", "EUC-KR"},
        {"csEUCKR", "EUC-KR"},
        {"cp949", "CP949"},
        {"uhc", "CP949"},
        {"Windows-949", "CP949"},
        {"EUC_KR", "EUC_KR"},
        {"utf-16", "UTF-16"},
        {"UTF_8", "UTF_8"},
    };
    // A name that is no alias is only put in upper case: EUC_KR keeps its underscore and does not
    // become EUC-KR.
    for (const auto &[name, canonical] : cases)
        EXPECT_EQ(icv::canonical_name(name), canonical) << name;
}

TEST(ModuleFileName, ParsesOnlyFromPercentToDotSo) {
    const auto pair = icv::parse_module_file_name("UTF-8%ISO2022-KR.so");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->from, "UTF-8");
    EXPECT_EQ(pair->to, "ISO2022-KR");
    for (const char *not_a_module :
         {"UTF-8.so", "%ISO2022-KR.so", "UTF-8%.so", "UTF-8%ISO2022-KR.so.1", "A%B%C.so",
          "UTF-8%ISO2022-KR", ".so", "%.so"})
        EXPECT_FALSE(icv::parse_module_file_name(not_a_module)) << not_a_module;
}

TEST(ModuleFileName, SpellsThePairCanonically) {
    EXPECT_EQ(icv::module_file_name("utf8", "csiso2022kr"), "UTF-8%ISO2022-KR.so");
    EXPECT_EQ(icv::module_file_name("iso-2022-kr", "euckr"), "ISO2022-KR%EUC-KR.so");
    EXPECT_EQ(icv::module_file_name("windows-949", "UTF8"), "CP949%UTF-8.so");
}

} // namespace
