// Transliteration of characters ISO-2022-KR cannot represent: the engine's call of the
// plug-in function, tested with functions the tests put into the conversion state, and
// the loading of a real plug-in from the build tree.
#include "generic_iconv/generic_iconv.h"
#include "support/module_under_test.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

// The same module, built with an engine that loads the plug-in from the build tree.
const module_under_test &module_with_plugin() {
    static const module_under_test m(ICV_TEST_MODULE_WITH_PLUGIN);
    return m;
}

generic_iconv_state *state_of(const conversion &c) {
    return static_cast<generic_iconv_state *>(c.cd());
}

const std::string HEAD = "\x1B$)C\x0E";
const std::string SI = "\x0F";
const std::string E_ACUTE = "\xC3\xA9";

// What the fake plug-ins saw and return.
struct fake_plugin {
    int calls = 0;
    std::vector<uint32_t> last_input;
    int result = 1;
    std::vector<uint32_t> output;
    size_t output_len = 0; // bytes stored into the length
};
fake_plugin fake;

int fake_transliterate(uint32_t *out, size_t *out_len, const uint32_t *in, size_t in_len) {
    ++fake.calls;
    fake.last_input.assign(in, in + in_len / sizeof(uint32_t));
    std::copy(fake.output.begin(), fake.output.end(), out);
    *out_len = fake.output_len;
    return fake.result;
}

void returns(std::vector<uint32_t> output, int result = 1) {
    fake = fake_plugin{};
    fake.result = result;
    fake.output_len = output.size() * sizeof(uint32_t);
    fake.output = std::move(output);
}

class Transliteration : public ::testing::Test {
  protected:
    call_outcome convert(uint32_t flags, const std::string &input, size_t room = 64) {
        conversion c(forward_module(), flags);
        state_of(c)->translit_func = fake_transliterate;
        return c.convert(input, room);
    }
};

TEST_F(Transliteration, ReplacesTheCharacterAndCountsItsBytes) {
    returns({'e'});
    EXPECT_EQ(convert(NON_ID_TRANSLITERATE, "a" + E_ACUTE), (call_outcome{"ae", 2, 0, 3}));
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.last_input, std::vector<uint32_t>{0xE9});
}

TEST_F(Transliteration, KoreanTransliterationIsShiftedOut) {
    returns({0x3164, 0x3131, 0x314F, 0x3164}); // filler, ㄱ, ㅏ, filler
    EXPECT_EQ(convert(NON_ID_TRANSLITERATE, "\xED\x9E\xA3"
                                            "a"),
              (call_outcome{HEAD + "\x24\x54\x24\x21\x24\x3F\x24\x54" + SI + "a", 3, 0, 4}));
}

TEST_F(Transliteration, FailuresFallBackToTheReplacementCharacter) {
    struct failure {
        const char *name;
        std::vector<uint32_t> output;
        int result;
        size_t stored_len;
    };
    const failure failures[] = {
        {"result_zero", {'e'}, 0, 4},
        {"one_value_unrepresentable", {'a', 0xE9, 'b'}, 1, 12},
        {"length_past_the_area", {'a'}, 1, 36},
        {"length_not_whole_values", {'a', 'b'}, 1, 6},
    };
    for (const failure &f : failures) {
        returns(f.output, f.result);
        fake.output_len = f.stored_len;
        EXPECT_EQ(convert(NON_ID_TRANSLITERATE, E_ACUTE), (call_outcome{"?", 2, 0, 2})) << f.name;
    }
}

TEST_F(Transliteration, EmptyTransliterationWritesNothingButCounts) {
    returns({});
    EXPECT_EQ(convert(NON_ID_TRANSLITERATE, "a" + E_ACUTE + "b"), (call_outcome{"ab", 2, 0, 4}));
}

TEST_F(Transliteration, DoesNotFitThenRetriedCallsThePluginAgain) {
    returns({'e', '\''});
    conversion c(forward_module(), NON_ID_TRANSLITERATE);
    state_of(c)->translit_func = fake_transliterate;
    EXPECT_EQ(c.convert(E_ACUTE, 1), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(c.convert(E_ACUTE, 2), (call_outcome{"e'", 2, 0, 2}));
    EXPECT_EQ(fake.calls, 2);
}

// A plug-in whose text is the next letter at each call: a text written again without
// asking it shows.
int next_letter_transliterate(uint32_t *out, size_t *out_len, const uint32_t *, size_t) {
    out[0] = 'a' + fake.calls++ % 26;
    *out_len = sizeof(uint32_t);
    return 1;
}

// The same character again and again within Korean words, as the module's loops take it:
// the plug-in is asked afresh each time, and what it says each time is written.
TEST_F(Transliteration, EveryCharacterAsksThePluginAfresh) {
    fake = fake_plugin{};
    const std::string word = "\xEA\xB0\x80\xEB\x82\x98"; // two syllables with codes
    std::string text, expected = HEAD;
    for (int i = 0; i < 60; ++i) {
        text += word + E_ACUTE + word + " ";
        expected += "\x30\x21\x33\x2A" + SI + static_cast<char>('a' + i % 26) +
                    "\x0E\x30\x21\x33\x2A" + SI + " \x0E";
    }
    expected.resize(expected.size() - 1);
    conversion c(forward_module(), NON_ID_TRANSLITERATE);
    state_of(c)->translit_func = next_letter_transliterate;
    EXPECT_EQ(c.convert(text, 4096), (call_outcome{expected, 120, 0, text.size()}));
    EXPECT_EQ(fake.calls, 60);
}

TEST_F(Transliteration, HexAndDiscardComeFirstAndThePluginIsNotCalled) {
    returns({'e'});
    EXPECT_EQ(convert(NON_ID_TRANSLITERATE | NON_ID_REPLACE_HEX, E_ACUTE).out, "NI--C3NI--A9");
    EXPECT_EQ(convert(NON_ID_TRANSLITERATE | NON_ID_DISCARD, E_ACUTE).out, "");
    EXPECT_EQ(fake.calls, 0);
}

TEST_F(Transliteration, WithoutTheFlagThePluginIsNotCalled) {
    returns({'e'});
    EXPECT_EQ(convert(0, E_ACUTE).out, "?");
    EXPECT_EQ(fake.calls, 0);
}

TEST(PluginLoading, WithoutAnInstalledPluginTheFlagChangesNothing) {
    if (access(ICV_TRANSLIT_PATH, F_OK) == 0)
        GTEST_SKIP() << "a plug-in is installed on this machine";
    conversion c(forward_module(), NON_ID_TRANSLITERATE);
    EXPECT_EQ(state_of(c)->translit_handle, nullptr);
    EXPECT_EQ(state_of(c)->translit_func, nullptr);
    const std::string text = "a" + E_ACUTE + "\xEB\x98\xA0";
    EXPECT_EQ(convert_at_once(forward_module(), NON_ID_TRANSLITERATE, text),
              convert_at_once(forward_module(), 0, text));
}

TEST(PluginLoading, EachConversionHoldsItsOwnHandle) {
    auto first = std::make_unique<conversion>(module_with_plugin(), NON_ID_TRANSLITERATE);
    conversion second(module_with_plugin(), NON_ID_TRANSLITERATE);
    ASSERT_NE(state_of(*first)->translit_handle, nullptr);
    ASSERT_NE(state_of(second)->translit_func, nullptr);
    first.reset();
    EXPECT_EQ(second.convert(E_ACUTE, 8), (call_outcome{"e", 2, 0, 2}));
}

// The plug-in turns syllables outside KS X 1001 into the filler, initial, vowel and final
// as compatibility jamo, and letters with marks into their base letters.
TEST(PluginLoading, TransliteratesThroughTheModule) {
    const std::string ttom = "\xEB\x98\xA0"; // 똠: ㄸ ㅗ ㅁ
    EXPECT_EQ(convert_at_once(module_with_plugin(), NON_ID_TRANSLITERATE, ttom + E_ACUTE).out,
              HEAD + "\x24\x54\x24\x28\x24\x47\x24\x31" + SI + "e");
    EXPECT_EQ(convert_at_once(module_with_plugin(), 0, ttom + E_ACUTE).out, "??");
}

// The same through UTF-8 to EUC-KR, whose codes are those of ISO-2022-KR in EUC form, and to
// CP949, which has a code for every syllable and so transliterates only the letter.
TEST(PluginLoading, TransliteratesThroughTheEucKrAndCp949Modules) {
    struct row {
        const char *module;
        std::string expected;
    };
    const row rows[] = {
        {"UTF-8%EUC-KR", "\xA4\xD4\xA4\xA8\xA4\xC7\xA4\xB1"
                         "e"},
        {"UTF-8%CP949", "\x8C\x63"
                        "e"},
    };
    const std::string ttom = "\xEB\x98\xA0";
    for (const row &r : rows) {
        const module_under_test m(
            (std::string(ICV_TEST_PLUGIN_MODULE_DIR "/") + r.module + ".so").c_str());
        EXPECT_EQ(convert_at_once(m, NON_ID_TRANSLITERATE, ttom + E_ACUTE).out, r.expected)
            << r.module;
        EXPECT_EQ(convert_at_once(m, 0, E_ACUTE).out, "?") << r.module;
    }
}

} // namespace
