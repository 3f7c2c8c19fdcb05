// glibc's iconv(3) on our EUC-KR and CP949 modules, those of the build tree with the
// transliteration plug-in, whose folder GCONV_PATH names before the first descriptor is
// opened: each name against the engine with the flags it stands for, plain text against
// glibc's own converters, random cuts, and the errors iconv(3) reports where it reports them.
#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "engine/engine_harness.h"
#include "gconv_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

namespace {

using gconv_test::Chain;
using gconv_test::Descriptor;
using gconv_test::FAILED;
using gconv_test::Guarded;
using gconv_test::one_call;
using gconv_test::Outcome;

const int gconv_path_set = setenv("GCONV_PATH", ICV_GCONV_PLUGIN_DIR, 1);

const std::string GA = "\xea\xb0\x80";   // 가: B0A1 in both
const std::string TTOM = "\xeb\x98\xa0"; // 똠: outside KS X 1001; 8C63 in CP949
const std::string FFFD = "\xef\xbf\xbd";

// One of the two encodings: our name, glibc's own converter, the engine's descriptor.
struct Korean {
    const char *ours;
    const char *glibc;
    const encoding_desc *desc;
};

const Korean EUCKR{"EUC-KR-ICV", "EUC-KR", &euckr_desc};
const Korean CP949{"CP949-ICV", "CP949", &cp949_desc};
const Korean KOREAN[] = {EUCKR, CP949};

std::string sample() {
    std::ifstream f(ICV_SAMPLE_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The engine on the whole input with the flags and the plug-in the modules have, then its
// flush unless the call failed: what a name's conversion through glibc gives.
Outcome engine_call(const encoding_desc *from, const encoding_desc *to, const std::string &input,
                    uint32_t flags) {
    engine_state e(from, to, flags);
    EXPECT_EQ(e.opened(), 1);
    const size_t room = input.size() * 8 + 64;
    const call_outcome c = e.convert(input, room);
    Outcome o{c.out, c.result, c.error, c.consumed};
    if (c.result != FAILED) {
        const call_outcome f = e.flush(static_cast<long>(room));
        o.out += f.out;
        o.error = f.error;
    }
    return o;
}

// Korean, Hanja, ASCII, a syllable outside KS X 1001, characters neither encoding has (é,
// €, 😀, a surrogate), invalid UTF-8 of several kinds, and hex escapes whole and broken.
std::string mixed_utf8() {
    return sample() + " \xe6\xbc\xa2\xe5\xad\x97 caf\xc3\xa9 \xe2\x82\xac " + TTOM +
           " \xf0\x9f\x98\x80 \xed\xa0\x80 \x80 \xc0\xaf \xe3\x41 \xfe IL--41 NI--C3NI--A9 "
           "IL--4 NI-- IL--zz " +
           GA + "IL--B0" + GA + " end\n";
}

// The sample in the encoding as glibc writes it, with damage: bytes that start no code, a
// lead before a byte outside its trail range, pairs in range without a character (A2E8 in
// both, C653 in CP949), and CP949's code of 똠, which EUC-KR reads as damage too.
std::string damaged_bytes(const Korean &k) {
    return one_call(k.glibc, "UTF-8", sample()).out +
           "a\x80"
           "b\xff"
           "c\xb0"
           "A\xb0\x80\xb0\xa1 \xa2\xe8 \xc6\x53 \xc7\x41 \x8c\x63 \x81\x41 z\n";
}

// The damaged text with hex escapes in it, whole and broken.
std::string mixed_bytes(const Korean &k) {
    return damaged_bytes(k) + "IL--41 NI--C3NI--A9 IL--4 \xb0\xa1IL--B0 end\n";
}

TEST(GconvSetup, GconvPathIsSet) {
    ASSERT_EQ(gconv_path_set, 0);
}

// ---- Every name does what its flags do in the engine -----------------------------------

TEST(NamedBehaviours, EverySuffixConvertsBothWaysAsTheEngineDoesWithItsFlags) {
    for (const Korean &k : KOREAN) {
        for (const bool to_ours : {true, false}) {
            for (const gconv_test::Suffix &s : gconv_test::SUFFIXES) {
                const std::string suffix = s.suffix;
                std::string to = k.ours + suffix;
                std::string from = "UTF-8";
                if (!to_ours) {
                    // glibc's own suffix belongs to the target.
                    const size_t slash = suffix.find("//");
                    from = k.ours + suffix.substr(0, slash);
                    to = "UTF-8" + (slash == std::string::npos ? "" : suffix.substr(slash));
                }
                SCOPED_TRACE(from + " -> " + to);
                const std::string input = to_ours ? mixed_utf8() : mixed_bytes(k);
                const Outcome got = one_call(to, from, input);
                const Outcome want = to_ours ? engine_call(&utf8_desc, k.desc, input, s.flags)
                                             : engine_call(k.desc, &utf8_desc, input, s.flags);
                EXPECT_EQ(got.error, want.error) << std::strerror(got.error);
                EXPECT_EQ(got.consumed, want.consumed);
                EXPECT_EQ(got.out, want.out);
            }
        }
    }
}

// ---- Plain text as glibc's own converters give it ---------------------------------------

std::string utf8_of(uint32_t cp) {
    return {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

// The sample with every Hangul syllable the encoding has (KS X 1001's rows B0-C8 for
// EUC-KR, all 11,172 for CP949), from UTF-8 and from glibc's INTERNAL form and back.
TEST(AgainstGlibc, SyllablesAndTheSampleConvertAsGlibcsOwnConvertersConvertThem) {
    std::string ksx_rows;
    for (int lead = 0xB0; lead <= 0xC8; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            ksx_rows += {static_cast<char>(lead), static_cast<char>(trail)};
    const Outcome ksx = one_call("UTF-8", "EUC-KR", ksx_rows);
    ASSERT_EQ(ksx.error, 0);
    std::string all;
    for (uint32_t cp = 0xAC00; cp <= 0xD7A3; ++cp)
        all += utf8_of(cp);
    const std::pair<Korean, std::string> cases[] = {{EUCKR, ksx.out}, {CP949, all}};
    for (const auto &[k, syllables] : cases) {
        SCOPED_TRACE(k.ours);
        const std::string text = sample() + syllables + "\n";
        const Outcome glibc = one_call(k.glibc, "UTF-8", text);
        ASSERT_EQ(glibc.error, 0);
        EXPECT_EQ(one_call(k.ours, "UTF-8", text).out, glibc.out);
        EXPECT_EQ(one_call("UTF-8", k.ours, glibc.out).out, text);
        const std::string utf16 = one_call("UTF-16LE", "UTF-8", text).out;
        EXPECT_EQ(one_call(k.ours, "UTF-16LE", utf16).out, glibc.out);
        EXPECT_EQ(one_call("UTF-16LE", k.ours, glibc.out).out, utf16);
    }
}

// ---- Random cuts of input and output give what one call gives --------------------------

std::string utf8_text() {
    return sample() + TTOM + " \xe6\xbc\xa2 caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 IL--41 " +
           "NI--C3NI--A9 IL--4\n";
}

std::string utf16_text() {
    return one_call("UTF-16LE", "UTF-8", utf8_text()).out;
}

std::string euckr_mixed() {
    return mixed_bytes(EUCKR);
}

std::string cp949_mixed() {
    return mixed_bytes(CP949);
}

const Chain CHAINS[] = {
    {"EUC-KR-ICV", "UTF-8", utf8_text},
    {"EUC-KR-ICV-HEX", "UTF-8", mixed_utf8},
    // Eight bytes for one syllable: output that waits for the next call.
    {"EUC-KR-ICV-TRANSLIT", "UTF-8", utf8_text},
    {"CP949-ICV-REPLACE", "UTF-8", mixed_utf8},
    {"CP949-ICV-RESTORE//IGNORE", "UTF-8", mixed_utf8},
    {"EUC-KR-ICV//TRANSLIT", "UTF-16LE", utf16_text},
    {"CP949-ICV-HEX", "UTF-16LE", utf16_text},
    {"UTF-8//IGNORE", "EUC-KR-ICV", euckr_mixed},
    {"UTF-8", "CP949-ICV-HEX", cp949_mixed},
    {"UTF-8//IGNORE", "EUC-KR-ICV-RESTORE", euckr_mixed},
    // Not the last step: glibc's own steps after ours, and one of ours after ours.
    {"UTF-16LE", "CP949-ICV-HEX", cp949_mixed},
    {"CP949-ICV-HEX", "EUC-KR-ICV-HEX", euckr_mixed},
    {"ISO-2022-KR-ICV", "CP949-ICV-REPLACE", cp949_mixed},
};

TEST(RandomCuts, EveryChainGivesTheBytesOfOneCall) {
    std::mt19937 rng(33);
    for (const Chain &c : CHAINS) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const std::string input = c.input();
        const Outcome whole = one_call(c.to, c.from, input);
        ASSERT_NE(whole.result, FAILED) << std::strerror(whole.error);
        ASSERT_EQ(whole.consumed, input.size());
        for (int round = 0; round < 20; ++round)
            ASSERT_EQ(gconv_test::in_random_cuts(c, input, rng), whole.out) << "round " << round;
    }
}

// ---- Errors as iconv(3) reports them ---------------------------------------------------

struct BadInput {
    const Korean *k;
    bool to_ours;
    std::string input;
    int error;
    size_t position; // of the first byte of the bad character
};

const BadInput BAD_INPUT[] = {
    {&EUCKR, false, "a\x80z", EILSEQ, 1},          {&EUCKR, false, "a\xff", EILSEQ, 1},
    {&EUCKR, false, "a\xb0\x41", EILSEQ, 1},     // a lead before ASCII
    {&EUCKR, false, "a\xa2\xe8z", EILSEQ, 1},    // a pair without a character
    {&EUCKR, false, "a\x8c\x63", EILSEQ, 1},     // CP949's code, no lead here
    {&EUCKR, false, "ab\xb0", EINVAL, 2},        // a lead cut by the end
    {&CP949, false, "a\x80z", EILSEQ, 1},        // below the leads
    {&CP949, false, "\xb0\xa1\x81 ", EILSEQ, 2}, // a lead before a byte outside its trails
    {&CP949, false, "a\xc7\x41", EILSEQ, 1},     // a trail of the extension after its leads
    {&CP949, false, "a\xc6\x53z", EILSEQ, 1},    // a pair without a character
    {&CP949, false, "a\x8c", EINVAL, 1},           {&EUCKR, true, "a\xe3\x41z", EILSEQ, 1},
    {&CP949, true, "\xea\xb0\x80\x80", EILSEQ, 3}, {&CP949, true, "ab\xf0\x9f\x98", EINVAL, 2},
};

TEST(Errors, BadInputStopsAtItsFirstByteWithWhatCameBeforeWritten) {
    for (const BadInput &b : BAD_INPUT) {
        const std::string to = b.to_ours ? b.k->ours : "UTF-8";
        const std::string from = b.to_ours ? "UTF-8" : b.k->ours;
        SCOPED_TRACE(from + " -> " + to + ": " + printable(b.input));
        Descriptor cd(to, from);
        std::string input = b.input;
        char *in = input.data();
        size_t in_left = input.size();
        Guarded g(64);
        char *op = g.area.data();
        size_t out_left = g.room;
        EXPECT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), FAILED);
        EXPECT_EQ(errno, b.error);
        EXPECT_EQ(static_cast<size_t>(in - input.data()), b.position);
        EXPECT_EQ(std::string(g.area.data(), g.room - out_left),
                  one_call(to, from, input.substr(0, b.position)).out);
        EXPECT_TRUE(g.guard_intact());
    }
}

// The byte that breaks a pair is read again as what it is, and a pair without a character
// is illegal as two bytes.
TEST(Errors, ABrokenPairLosesNothingAfterIt) {
    struct Row {
        const Korean *k;
        std::string input;
        std::string replaced;
        std::string hex;
    };
    const Row rows[] = {
        {&EUCKR,
         "\xb0"
         "A\xb0\x80\xb0\xa1",
         FFFD + "A" + FFFD + FFFD + GA, "IL--B0AIL--B0IL--80" + GA},
        {&EUCKR, "\xa2\xe8z", FFFD + "z", "IL--A2IL--E8z"},
        {&EUCKR, "\x8c\x63", FFFD + "c", "IL--8Cc"},
        {&CP949, "\x8c\x63\xc7\x41", TTOM + FFFD + "A", TTOM + "IL--C7A"},
        {&CP949, "\xc6\x53\x81 \xb0\xa1", FFFD + FFFD + " " + GA, "IL--C6IL--53IL--81 " + GA},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.k->ours) + ": " + printable(r.input));
        EXPECT_EQ(one_call("UTF-8", std::string(r.k->ours) + "-REPLACE", r.input).out, r.replaced);
        EXPECT_EQ(one_call("UTF-8", std::string(r.k->ours) + "-HEX", r.input).out, r.hex);
    }
}

// The first call on every head of a text: the same result, error, input position and
// output as the engine with the same flags and room.
TEST(Errors, EveryHeadOfATextStopsWhereTheEngineStops) {
    const std::string utf8 = "a\xc2\xb1" + GA + TTOM + "\xf0\x9f\x98\x80\xe3\x41" + GA + "IL--4";
    const std::string bytes = "a\xb0\xa1\xb0"
                              "A\x8c\x63\xa2\xe8\xb0\xa1IL--4\xb0";
    const uint32_t hex = ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX;
    const uint32_t restore = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;
    for (const Korean &k : KOREAN) {
        const std::string ours = k.ours;
        const struct {
            std::string to, from;
            uint32_t flags;
            const std::string &text;
        } texts[] = {
            {ours, "UTF-8", 0, utf8},
            {ours + "-HEX", "UTF-8", hex, utf8},
            {ours + "-RESTORE", "UTF-8", restore, utf8},
            {"UTF-8", ours, 0, bytes},
            {"UTF-8", ours + "-HEX", hex, bytes},
        };
        for (const auto &t : texts) {
            const bool to_ours = t.from == "UTF-8";
            for (size_t cut = 0; cut <= t.text.size(); ++cut) {
                SCOPED_TRACE(t.from + " -> " + t.to + ", cut at " + std::to_string(cut));
                std::string head = t.text.substr(0, cut);
                Descriptor cd(t.to, t.from);
                char *in = head.data();
                size_t in_left = head.size();
                Guarded g(64);
                char *op = g.area.data();
                size_t out_left = g.room;
                errno = 0;
                const size_t r = iconv(cd.get(), &in, &in_left, &op, &out_left);
                const int err = r == FAILED ? errno : 0;
                engine_state e(to_ours ? &utf8_desc : k.desc, to_ours ? k.desc : &utf8_desc,
                               t.flags);
                const call_outcome want = e.convert(head, g.room);
                EXPECT_EQ(err, want.error);
                EXPECT_EQ(head.size() - in_left, want.consumed);
                EXPECT_EQ(std::string(g.area.data(), g.room - out_left), want.out);
                EXPECT_TRUE(g.guard_intact());
            }
        }
    }
}

// Every size of the output area: E2BIG with every character that fits written, nothing
// after them, and the rest from there.
TEST(Errors, FullOutputWritesEverythingThatFitsAndNothingPastIt) {
    const std::string text = "\xea\xb0\x80\xec\x9d\x84 (\xe5\xb8\x82) " + TTOM + "\n" + GA + "z";
    for (const Korean &k : KOREAN) {
        const std::string bytes = one_call(k.ours, "UTF-8", text).out;
        const struct {
            std::string to, from, input;
            size_t most; // bytes of one character's output
        } cases[] = {{k.ours, "UTF-8", text, 2}, {"UTF-8", k.ours, bytes, 3}};
        for (const auto &c : cases) {
            const Outcome whole = one_call(c.to, c.from, c.input);
            ASSERT_EQ(whole.error, 0);
            for (size_t room = 0; room < whole.out.size(); ++room) {
                SCOPED_TRACE(c.from + " -> " + c.to + ", room " + std::to_string(room));
                Descriptor cd(c.to, c.from);
                std::string input = c.input;
                char *in = input.data();
                size_t in_left = input.size();
                Guarded g(room);
                char *op = g.area.data();
                size_t out_left = room;
                const size_t r = iconv(cd.get(), &in, &in_left, &op, &out_left);
                const size_t written = room - out_left;
                if (r == FAILED) {
                    EXPECT_EQ(errno, E2BIG);
                    EXPECT_GT(written + c.most, room);
                }
                EXPECT_TRUE(g.guard_intact());
                std::string out(g.area.data(), written);
                std::string rest(whole.out.size() + 16, '\0');
                op = rest.data();
                size_t rest_left = rest.size();
                EXPECT_NE(iconv(cd.get(), &in, &in_left, &op, &rest_left), FAILED);
                EXPECT_NE(iconv(cd.get(), nullptr, nullptr, &op, &rest_left), FAILED);
                out.append(rest.data(), rest.size() - rest_left);
                EXPECT_EQ(out, whole.out);
            }
        }
    }
}

// glibc counts characters converted irreversibly: é, 😀 and a surrogate in both, and 똠 in
// EUC-KR, which CP949 has.
TEST(Errors, CharactersWithoutACodeAreReplacedAndCountedOnePerCharacter) {
    const std::string text = "caf\xc3\xa9 " + TTOM + " \xf0\x9f\x98\x80 \xed\xa0\x80" + GA;
    const Outcome euckr = one_call("EUC-KR-ICV", "UTF-8", text);
    EXPECT_EQ(euckr.result, 4u);
    EXPECT_EQ(euckr.out, "caf? ? ? ?\xb0\xa1");
    const Outcome cp949 = one_call("CP949-ICV", "UTF-8", text);
    EXPECT_EQ(cp949.result, 3u);
    EXPECT_EQ(cp949.out, "caf? \x8c\x63 ? ?\xb0\xa1");
    EXPECT_EQ(one_call("EUC-KR-ICV//IGNORE", "UTF-8", text).result, 4u);
}

// ---- Hex escapes and transliteration ----------------------------------------------------

// Damaged text goes to UTF-8 with its damage escaped and comes back byte for byte; escapes in
// the text itself, read with -RESTORE, become the bytes they spell.
TEST(HexEscapes, DamagedTextComesBackByteForByte) {
    for (const Korean &k : KOREAN) {
        SCOPED_TRACE(k.ours);
        const std::string ours = k.ours;
        const std::string damaged = damaged_bytes(k);
        const Outcome utf8 = one_call("UTF-8", ours + "-HEX", damaged);
        ASSERT_EQ(utf8.error, 0);
        EXPECT_NE(utf8.out.find("IL--80"), std::string::npos);
        EXPECT_EQ(one_call(ours + "-RESTORE", "UTF-8", utf8.out).out, damaged);
        EXPECT_EQ(one_call("UTF-8", ours + "-RESTORE", "\xb0\xa1IL--FFNI--C3NI--A9").out,
                  GA + "\xff\xc3\xa9");
    }
}

// A syllable outside KS X 1001 becomes its eight-byte composition in EUC-KR (the filler and
// the jamo of ㄸ, ㅗ, ㅁ) through the plug-in, as in the engine; CP949 has its code.
TEST(Transliteration, ASyllableOutsideKsX1001BecomesItsCompositionInEucKr) {
    const std::string text = "caf\xc3\xa9 " + TTOM + "\n";
    const Outcome euckr = one_call("EUC-KR-ICV-TRANSLIT", "UTF-8", text);
    EXPECT_EQ(euckr.out, "cafe \xa4\xd4\xa4\xa8\xa4\xc7\xa4\xb1\n");
    EXPECT_EQ(euckr.out, engine_call(&utf8_desc, &euckr_desc, text, NON_ID_TRANSLITERATE).out);
    const std::string utf16 = one_call("UTF-16LE", "UTF-8", text).out;
    EXPECT_EQ(one_call("EUC-KR-ICV//TRANSLIT", "UTF-16LE", utf16).out, euckr.out);
    EXPECT_EQ(one_call("CP949-ICV-TRANSLIT", "UTF-8", text).out, "cafe \x8c\x63\n");
    EXPECT_EQ(one_call("EUC-KR-ICV", "UTF-8", text).out, "caf? ?\n");
}

} // namespace
