// glibc's iconv(3) on the gconv modules of the build tree, whose folder GCONV_PATH names
// before the first descriptor is opened.
#include "gconv_support.h"
#include "icv/icv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef ICV_THREAD_SANITIZER
// glibc sets a step up and ends it under a lock of its own that the thread checker does not
// see, so it takes the set-up in one thread and the end in another for races.
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions() {
    return "race:icv_gconv::init\nrace:icv_gconv::end\nrace:_generic_iconv_close\n";
}
#endif

namespace {

using gconv_test::Chain;
using gconv_test::Descriptor;
using gconv_test::FAILED;
using gconv_test::Guarded;
using gconv_test::in_random_cuts;
using gconv_test::one_call;
using gconv_test::Outcome;

const int gconv_path_set = setenv("GCONV_PATH", ICV_GCONV_DIR, 1);

const std::string DESIGNATOR = "\x1b$)C";
const std::string GA = "\xea\xb0\x80"; // 가, 30 21 in KS X 1001

std::string sample() {
    std::ifstream f(ICV_SAMPLE_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The sample's first characters, about n bytes of them.
std::string sample_head(size_t n) {
    const std::string s = sample();
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        ++n;
    return s.substr(0, n);
}

// Korean, ASCII, characters without a code (é, €, 😀, a surrogate), invalid UTF-8 of
// every kind, and hex escapes whole and broken.
std::string mixed_utf8() {
    return sample_head(600) + " caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\xa0\x80 " +
           "\x80 \xc0\xaf \xe0\x80\x80 \xe3\x41 \xfe\xff \xf8\x88\x80\x80\x80 " +
           "IL--41 NI--C3NI--A9 IL--4 NI-- IL--zz " + GA + "IL--E3" + GA + " end\n";
}

// ISO-2022-KR with illegal bytes and hex escapes among the sample's characters.
std::string mixed_iso2022kr() {
    const std::string good = one_call("ISO-2022-KR-ICV", "UTF-8", sample_head(600)).out;
    return good +
           "a\x80"
           "b" +
           DESIGNATOR + "\x0e\x30\x21\x0fIL--41 NI--C3NI--A9 \x1b(B x" + "\x0e\x30\x0f IL--4" +
           DESIGNATOR + "\x0e\x30\x21\x7f\x0f end\n";
}

TEST(GconvSetup, GconvPathIsSet) {
    ASSERT_EQ(gconv_path_set, 0);
}

// ---- Every named behaviour does what its flags do through the framework ----------------

struct Direction {
    const char *label;
    std::string (*input)();
    bool to_iso2022kr;
};

const Direction DIRECTIONS[] = {{"to ISO-2022-KR", mixed_utf8, true},
                                {"from ISO-2022-KR", mixed_iso2022kr, false}};

TEST(NamedBehaviours, EachNameConvertsAsItsFlagsDoThroughTheFramework) {
    for (const Direction &d : DIRECTIONS) {
        for (const gconv_test::Suffix &n : gconv_test::SUFFIXES) {
            const std::string name = std::string("ISO-2022-KR-ICV") + n.suffix;
            SCOPED_TRACE(std::string(d.label) + " " + name);
            const std::string input = d.input();
            const std::string to = d.to_iso2022kr ? name : "UTF-8";
            // A suffix belongs to the target; from our name its part before "//" is the source.
            std::string from = d.to_iso2022kr ? "UTF-8" : name;
            uint32_t flags = n.flags;
            if (!d.to_iso2022kr && from.find("//") != std::string::npos) {
                from = from.substr(0, from.find("//"));
                flags &= ~gconv_test::DISCARD;
            }
            const std::string icv_to = d.to_iso2022kr ? "ISO-2022-KR" : "UTF-8";
            const std::string icv_from = d.to_iso2022kr ? "UTF-8" : "ISO-2022-KR";
            const Outcome got = one_call(to, from, input);
            if (got.result == FAILED) {
                // Without a flag for illegal input both stop at the same byte.
                EXPECT_EQ(got.error, EILSEQ);
                const std::string head = icv_test::one_call(
                    icv_from, icv_to, input.substr(0, got.consumed), flags, ICV_MODULE_DIR);
                // The head's own conversion ends with the flush, which the failed call lacks.
                EXPECT_EQ(got.out, head.substr(0, got.out.size()));
                EXPECT_LE(head.size() - got.out.size(), 1u);
                continue;
            }
            EXPECT_EQ(got.out, icv_test::one_call(icv_from, icv_to, input, flags, ICV_MODULE_DIR));
        }
    }
}

// Glibc sets //TRANSLIT only for steps that read its INTERNAL form: from UTF-16 the step
// transliterates (without the plug-in installed, the replacement character stands in).
TEST(NamedBehaviours, TranslitSuffixReachesAStepFedByGlibcsInternalForm) {
    const std::string utf8 = "caf\xc3\xa9 " + GA + "\n";
    const std::string utf16("c\0a\0f\0\xe9\0 \0\0\xac\n\0", 14);
    EXPECT_EQ(
        one_call("ISO-2022-KR-ICV//TRANSLIT", "UTF-16LE", utf16).out,
        icv_test::one_call("UTF-8", "ISO-2022-KR", utf8, NON_ID_TRANSLITERATE, ICV_MODULE_DIR));
    EXPECT_EQ(one_call("ISO-2022-KR-ICV//TRANSLIT", "UTF-16LE", utf16).out,
              one_call("ISO-2022-KR-ICV-TRANSLIT", "UTF-8", utf8).out);
}

// From any source but UTF-8 the step reads glibc's INTERNAL form, four bytes a character.
// Its escapes spell the character's UTF-8 bytes all the same, so that restoring them to
// UTF-8, or through UTF-8 to the source again, gives the character back. U+FFFE and U+FFFF
// are invalid in that form.
TEST(NamedBehaviours, HexEscapesThroughGlibcsInternalFormSpellTheUtf8Bytes) {
    struct Case {
        std::string utf8;
        std::string escape;
    };
    const Case cases[] = {
        {"\xc3\xa9", "NI--C3NI--A9"},
        {"\xeb\x98\xa0", "NI--EBNI--98NI--A0"}, // 똠, outside KS X 1001
        {"\xf0\x9f\x98\x80", "NI--F0NI--9FNI--98NI--80"},
        {"\xef\xbf\xbe", "IL--EFIL--BFIL--BE"},
    };
    for (const char *source : {"UTF-16LE", "UCS-4"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(source) + " " + c.escape);
            const std::string text = "a" + c.utf8 + GA + "b";
            const std::string input = one_call(source, "UTF-8", text).out;
            const Outcome kr = one_call("ISO-2022-KR-ICV-HEX", source, input);
            ASSERT_NE(kr.result, FAILED) << std::strerror(kr.error);
            EXPECT_EQ(kr.out, "a" + c.escape + DESIGNATOR + "\x0e\x30\x21\x0f" + "b");
            EXPECT_EQ(one_call("UTF-8", "ISO-2022-KR-ICV-RESTORE", kr.out).out, text);
            EXPECT_EQ(one_call(source, "ISO-2022-KR-ICV-RESTORE", kr.out).out, input);
        }
    }
}

// ---- Random cuts of input and output give what one call gives --------------------------

std::string utf8_without_illegal() {
    return sample() + "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 IL--41 NI--C3NI--A9 IL--4\n";
}

std::string utf16_text() {
    return one_call("UTF-16LE", "UTF-8", utf8_without_illegal()).out;
}

const Chain CHAINS[] = {
    {"ISO-2022-KR-ICV", "UTF-8", utf8_without_illegal},
    {"ISO-2022-KR-ICV//IGNORE", "UTF-8", mixed_utf8},
    {"ISO-2022-KR-ICV-REPLACE", "UTF-8", mixed_utf8},
    {"ISO-2022-KR-ICV-HEX", "UTF-8", mixed_utf8},
    {"ISO-2022-KR-ICV-RESTORE//IGNORE", "UTF-8", mixed_utf8},
    {"ISO-2022-KR-ICV-TRANSLIT", "UTF-8", utf8_without_illegal},
    {"ISO-2022-KR-ICV//TRANSLIT", "UTF-16LE", utf16_text},
    {"ISO-2022-KR-ICV-HEX", "UTF-16LE", utf16_text},
    {"UTF-8//IGNORE", "ISO-2022-KR-ICV", mixed_iso2022kr},
    {"UTF-8", "ISO-2022-KR-ICV-HEX", mixed_iso2022kr},
    {"UTF-8//IGNORE", "ISO-2022-KR-ICV-RESTORE", mixed_iso2022kr},
    // Not the last step: glibc's own steps after ours, and one of ours after ours.
    {"UTF-16LE", "ISO-2022-KR-ICV-HEX", mixed_iso2022kr},
    {"UCS-4//IGNORE", "ISO-2022-KR-ICV-RESTORE", mixed_iso2022kr},
    {"ISO-2022-KR-ICV-HEX", "ISO-2022-KR-ICV-HEX", mixed_iso2022kr},
};

TEST(RandomCuts, EveryChainGivesTheBytesOfOneCall) {
    std::mt19937 rng(15);
    for (const Chain &c : CHAINS) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const std::string input = c.input();
        const Outcome whole = one_call(c.to, c.from, input);
        ASSERT_NE(whole.result, FAILED) << std::strerror(whole.error);
        ASSERT_EQ(whole.consumed, input.size());
        for (int round = 0; round < 20; ++round)
            ASSERT_EQ(in_random_cuts(c, input, rng), whole.out) << "round " << round;
    }
}

// ---- Several descriptors at once, in several threads -----------------------------------

TEST(Threads, DescriptorsUsedAtOnceInSeveralThreadsKeepTheirOwnState) {
    const std::string input = mixed_utf8();
    const Outcome forward = one_call("ISO-2022-KR-ICV-HEX", "UTF-8", input);
    const Outcome back = one_call("UTF-8", "ISO-2022-KR-ICV-RESTORE", forward.out);
    ASSERT_NE(forward.result, FAILED);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            for (int round = 0; round < 10; ++round) {
                // Two descriptors of each direction, turn about, a few bytes at a time.
                Descriptor a("ISO-2022-KR-ICV-HEX", "UTF-8");
                Descriptor b("ISO-2022-KR-ICV-HEX", "UTF-8");
                Descriptor r("UTF-8", "ISO-2022-KR-ICV-RESTORE");
                std::string outs[3];
                size_t pos[3] = {0, 0, 0};
                const std::string *inputs[3] = {&input, &input, &forward.out};
                iconv_t cds[3] = {a.get(), b.get(), r.get()};
                bool busy = true;
                while (busy) {
                    busy = false;
                    for (int k = 0; k < 3; ++k) {
                        if (pos[k] >= inputs[k]->size())
                            continue;
                        busy = true;
                        const size_t n = std::min(std::uniform_int_distribution<size_t>(1, 64)(rng),
                                                  inputs[k]->size() - pos[k]);
                        std::string piece = inputs[k]->substr(pos[k], n);
                        char *in = piece.data();
                        size_t in_left = piece.size();
                        char area[512];
                        char *op = area;
                        size_t out_left = sizeof area;
                        if (iconv(cds[k], &in, &in_left, &op, &out_left) == FAILED &&
                            errno != EINVAL)
                            ++failures[t];
                        pos[k] += n - in_left;
                        outs[k].append(area, sizeof area - out_left);
                    }
                }
                for (int k = 0; k < 3; ++k) {
                    char area[64];
                    char *op = area;
                    size_t out_left = sizeof area;
                    iconv(cds[k], nullptr, nullptr, &op, &out_left);
                    outs[k].append(area, sizeof area - out_left);
                }
                failures[t] += outs[0] != forward.out;
                failures[t] += outs[1] != forward.out;
                failures[t] += outs[2] != back.out;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// ---- Errors as iconv(3) reports them ---------------------------------------------------

struct BadInput {
    const char *what;
    std::string input;
    int error;
    size_t position; // of the first byte of the bad character
};

const BadInput BAD_UTF8[] = {
    {"continuation byte without a lead",
     "a\x80"
     "b",
     EILSEQ, 1},
    {"overlong two-byte form",
     "a\xc0\xaf"
     "b",
     EILSEQ, 1},
    {"overlong three-byte form",
     "a\xe0\x80\x80"
     "b",
     EILSEQ, 1},
    {"overlong four-byte form",
     "a\xf0\x80\x80\xaf"
     "b",
     EILSEQ, 1},
    {"lead without its continuation",
     "a\xe3\x41"
     "b",
     EILSEQ, 1},
    {"byte FE",
     "a\xfe"
     "b",
     EILSEQ, 1},
    {"byte FF",
     "a\xff"
     "b",
     EILSEQ, 1},
    {"after a double-byte character", "\xea\xb0\x80\x80", EILSEQ, 3},
    {"three-byte form cut by the end", "a\xe3\x81", EINVAL, 1},
    {"four-byte form cut by the end", "ab\xf0\x9f\x98", EINVAL, 2},
};

TEST(Errors, InvalidUtf8StopsAtItsFirstByteWithWhatCameBeforeWritten) {
    for (const BadInput &b : BAD_UTF8) {
        SCOPED_TRACE(b.what);
        Descriptor cd("ISO-2022-KR-ICV", "UTF-8");
        std::string input = b.input;
        char *in = input.data();
        size_t in_left = input.size();
        Guarded g(64);
        char *op = g.area.data();
        size_t out_left = g.room;
        EXPECT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), FAILED);
        EXPECT_EQ(errno, b.error);
        EXPECT_EQ(static_cast<size_t>(in - input.data()), b.position);
        EXPECT_EQ(in_left, input.size() - b.position);
        const std::string before =
            one_call("ISO-2022-KR-ICV", "UTF-8", input.substr(0, b.position)).out;
        const std::string written(g.area.data(), g.room - out_left);
        // The head without its closing SI, which only the flush writes.
        EXPECT_EQ(written, before.substr(0, written.size()));
        EXPECT_LE(before.size() - written.size(), 1u);
        EXPECT_TRUE(g.guard_intact());
    }
}

TEST(Errors, IllegalIso2022krStopsAtItsFirstByte) {
    const std::string input = "ab" + DESIGNATOR + "\x0e\x30\x21\x30\x0f\x80";
    Descriptor cd("UTF-8", "ISO-2022-KR-ICV");
    std::string in_copy = input;
    char *in = in_copy.data();
    size_t in_left = in_copy.size();
    Guarded g(64);
    char *op = g.area.data();
    size_t out_left = g.room;
    EXPECT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), FAILED);
    EXPECT_EQ(errno, EILSEQ);
    // The pair 30 0F is the bad character: the shift functions before it are taken.
    EXPECT_EQ(static_cast<size_t>(in - in_copy.data()), 2 + DESIGNATOR.size() + 3);
    EXPECT_EQ(std::string(g.area.data(), g.room - out_left), "ab" + GA);
    EXPECT_TRUE(g.guard_intact());
}

// A broken pair through glibc: the byte that breaks it is read again, so SI shifts in and a
// designator or SO goes on shifted out. The fault: the reader took the byte into the error
// and read the ASCII after SI as a pair.
TEST(Errors, ABrokenPairLosesNothingAfterIt) {
    struct row {
        std::string input;
        std::string replaced;
        std::string hex;
    };
    const std::string head = DESIGNATOR + "\x0e\x30";
    const std::string fffd = "\xef\xbf\xbd";
    const row rows[] = {
        {head + "\x0fXY\n", fffd + "XY\n", "IL--1BIL--24IL--29IL--43IL--0EIL--30XY\n"},
        {head + DESIGNATOR + "\x30\x21", fffd + GA, "IL--1BIL--24IL--29IL--43IL--0EIL--30" + GA},
        {head + "\n\x30\x21", fffd + fffd + GA, "IL--1BIL--24IL--29IL--43IL--0EIL--30IL--0A" + GA},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.replaced);
        EXPECT_EQ(one_call("UTF-8", "ISO-2022-KR-ICV-REPLACE", r.input).out, r.replaced);
        EXPECT_EQ(one_call("UTF-8", "ISO-2022-KR-ICV-HEX", r.input).out, r.hex);
    }
}

// Every cut of a text gives EINVAL at the cut character (or success at a boundary), and
// the rest taken up from there gives what one call gives.
TEST(Errors, TruncationAtEveryPositionIsTakenUpByTheNextCall) {
    const std::string text = "a\xc2\xb1" + GA +
                             "\xf0\x9f\x98\x80"
                             "b" +
                             GA;
    const std::vector<size_t> boundaries = {0, 1, 3, 6, 10, 11, 14};
    const Outcome whole = one_call("ISO-2022-KR-ICV", "UTF-8", text);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Descriptor cd("ISO-2022-KR-ICV", "UTF-8");
        std::string head = text.substr(0, cut);
        char *in = head.data();
        size_t in_left = head.size();
        Guarded g(64);
        char *op = g.area.data();
        size_t out_left = g.room;
        const size_t r = iconv(cd.get(), &in, &in_left, &op, &out_left);
        const size_t start =
            *std::prev(std::upper_bound(boundaries.begin(), boundaries.end(), cut));
        if (start == cut) {
            EXPECT_NE(r, FAILED);
        } else {
            EXPECT_EQ(r, FAILED);
            EXPECT_EQ(errno, EINVAL);
        }
        EXPECT_EQ(static_cast<size_t>(in - head.data()), start);
        EXPECT_TRUE(g.guard_intact());
        std::string rest = text.substr(start);
        in = rest.data();
        in_left = rest.size();
        size_t more = g.area.size() - 16 - (g.room - out_left);
        EXPECT_NE(iconv(cd.get(), &in, &in_left, &op, &more), FAILED);
        EXPECT_NE(iconv(cd.get(), nullptr, nullptr, &op, &more), FAILED);
        EXPECT_EQ(std::string(g.area.data(), static_cast<size_t>(op - g.area.data())), whole.out);
    }
}

// The first call on every head of a text: the same result, error, input position and
// output as the framework's module gives with the same flags.
struct CutText {
    const char *to;
    const char *from;
    const char *icv_to;
    const char *icv_from;
    uint32_t flags;
    std::string text;
};

TEST(Errors, EveryHeadOfATextStopsWhereTheFrameworksModuleStops) {
    const std::string utf8 = "a\xc2\xb1" + GA + "\xf0\x9f\x98\x80\xe3\x41" + GA + "IL--4";
    const std::string kr = "a" + DESIGNATOR + "\x0e\x30\x21\x30\x0f\x30\x21\x0f" + "\x80z";
    const CutText texts[] = {
        {"ISO-2022-KR-ICV", "UTF-8", "ISO-2022-KR", "UTF-8", 0, utf8},
        {"ISO-2022-KR-ICV-HEX", "UTF-8", "ISO-2022-KR", "UTF-8",
         ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX, utf8},
        {"ISO-2022-KR-ICV-RESTORE", "UTF-8", "ISO-2022-KR", "UTF-8",
         ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX, utf8},
        {"UTF-8", "ISO-2022-KR-ICV", "UTF-8", "ISO-2022-KR", 0, kr},
        {"UTF-8", "ISO-2022-KR-ICV-HEX", "UTF-8", "ISO-2022-KR",
         ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX, kr},
    };
    setenv("ICV_MODULE_DIR", ICV_MODULE_DIR, 1);
    for (const CutText &t : texts) {
        for (size_t cut = 0; cut <= t.text.size(); ++cut) {
            SCOPED_TRACE(std::string(t.from) + " -> " + t.to + ", cut at " + std::to_string(cut));
            std::string ours_in = t.text.substr(0, cut);
            std::string theirs_in = ours_in;
            Descriptor cd(t.to, t.from);
            icv_conv *icv = icv_open(t.icv_to, t.icv_from, t.flags);
            ASSERT_NE(icv, nullptr);
            Guarded ours(64);
            Guarded theirs(64);
            char *in = ours_in.data();
            size_t in_left = ours_in.size();
            char *op = ours.area.data();
            size_t out_left = ours.room;
            errno = 0;
            const size_t r = iconv(cd.get(), &in, &in_left, &op, &out_left);
            const int err = r == FAILED ? errno : 0;
            char *tin = theirs_in.data();
            size_t tin_left = theirs_in.size();
            char *top = theirs.area.data();
            size_t tout_left = theirs.room;
            errno = 0;
            const size_t tr = icv_convert(icv, &tin, &tin_left, &top, &tout_left);
            const int terr = tr == ICV_FAILED ? errno : 0;
            icv_close(icv);
            EXPECT_EQ(err, terr);
            EXPECT_EQ(in_left, tin_left);
            EXPECT_EQ(ours.area, theirs.area);
            EXPECT_EQ(out_left, tout_left);
        }
    }
}

// Every size of the output area: E2BIG with every character that fits written, nothing
// after them, and the rest from there.
TEST(Errors, FullOutputWritesEverythingThatFitsAndNothingPastIt) {
    const std::string text = sample_head(200);
    const Outcome whole = one_call("ISO-2022-KR-ICV", "UTF-8", text);
    for (size_t room = 0; room < whole.out.size(); ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        Descriptor cd("ISO-2022-KR-ICV", "UTF-8");
        std::string input = text;
        char *in = input.data();
        size_t in_left = input.size();
        Guarded g(room);
        char *op = g.area.data();
        size_t out_left = room;
        const size_t r = iconv(cd.get(), &in, &in_left, &op, &out_left);
        const size_t written = room - out_left;
        if (r == FAILED) {
            EXPECT_EQ(errno, E2BIG);
            // No character of the plain conversion needs more than 7 bytes.
            EXPECT_GT(written + 7, room);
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

TEST(Errors, UnrepresentableCharactersAreCountedOnePerCharacter) {
    // é, ب, 😀 and a surrogate: four characters, eleven bytes.
    const std::string text = "caf\xc3\xa9 \xd8\xa8 \xf0\x9f\x98\x80 \xed\xa0\x80" + GA;
    const Outcome plain = one_call("ISO-2022-KR-ICV", "UTF-8", text);
    EXPECT_EQ(plain.result, 4u);
    EXPECT_EQ(plain.out, "caf? ? ? ?" + DESIGNATOR + "\x0e\x30\x21\x0f");
    EXPECT_EQ(one_call("ISO-2022-KR-ICV//IGNORE", "UTF-8", text).result, 4u);
    EXPECT_EQ(one_call("ISO-2022-KR-ICV", "UTF-8", sample()).result, 0u);
}

// ---- Flush and reset -------------------------------------------------------------------

TEST(FlushAndReset, FlushWritesTheClosingShiftInOnceThereIsRoom) {
    Descriptor cd("ISO-2022-KR-ICV", "UTF-8");
    std::string input = GA;
    char *in = input.data();
    size_t in_left = input.size();
    char area[16];
    char *op = area;
    size_t out_left = sizeof area;
    ASSERT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), 0u);
    EXPECT_EQ(std::string(area, op), DESIGNATOR + "\x0e\x30\x21");
    char *flush_at = op;
    size_t none = 0;
    EXPECT_EQ(iconv(cd.get(), nullptr, nullptr, &op, &none), FAILED);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(op, flush_at);
    size_t one = 1;
    EXPECT_EQ(iconv(cd.get(), nullptr, nullptr, &op, &one), 0u);
    EXPECT_EQ(std::string(flush_at, op), "\x0f");
    // The output is back in its initial state: a second flush writes nothing.
    size_t more = 4;
    EXPECT_EQ(iconv(cd.get(), nullptr, nullptr, &op, &more), 0u);
    EXPECT_EQ(more, 4u);
}

TEST(FlushAndReset, ResetReturnsToTheInitialStateWithoutWriting) {
    Descriptor cd("ISO-2022-KR-ICV", "UTF-8");
    for (int round = 0; round < 2; ++round) {
        std::string input = GA + "a";
        char *in = input.data();
        size_t in_left = input.size() - 1;
        char area[16];
        char *op = area;
        size_t out_left = sizeof area;
        ASSERT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), 0u);
        // Each round starts as a new descriptor would: with the designator.
        EXPECT_EQ(std::string(area, op), DESIGNATOR + "\x0e\x30\x21");
        EXPECT_EQ(iconv(cd.get(), nullptr, nullptr, nullptr, nullptr), 0u);
    }
    // After a reset ASCII needs no SI.
    std::string a = "a";
    char *in = a.data();
    size_t in_left = 1;
    char area[4];
    char *op = area;
    size_t out_left = sizeof area;
    ASSERT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), 0u);
    EXPECT_EQ(std::string(area, op), "a");
}

TEST(FlushAndReset, ResetDropsHeldHexEscapeCharacters) {
    Descriptor cd("ISO-2022-KR-ICV-RESTORE", "UTF-8");
    std::string input = "IL--4";
    char *in = input.data();
    size_t in_left = input.size();
    char area[16];
    char *op = area;
    size_t out_left = sizeof area;
    ASSERT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), 0u);
    EXPECT_EQ(op, area);
    EXPECT_EQ(iconv(cd.get(), nullptr, nullptr, nullptr, nullptr), 0u);
    std::string tail = "1";
    in = tail.data();
    in_left = 1;
    ASSERT_EQ(iconv(cd.get(), &in, &in_left, &op, &out_left), 0u);
    EXPECT_EQ(std::string(area, op), "1");
}

} // namespace
