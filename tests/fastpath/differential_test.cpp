// The module's conversion calls (_icv_iconv, the fast path for its pair) against the
// generic engine (_generic_iconv) on a second conversion of the same module: over random
// texts, every flag combination, string mode and random cuts of the input and the output,
// each call of the two gives the same bytes, result, errno, position and state afterwards.
#include "fastpath/fast_path_differential.h"
#include "support/behaviour_flags.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using fast_path_differential::every_output_size;

int run_in_step(uint32_t flags, bool string_mode, const std::string &text, std::mt19937 &rng) {
    return fast_path_differential::run_in_step(forward_module(), flags, string_mode, text, rng);
}

std::string utf8(uint32_t v) {
    std::string s;
    if (v < 0x80) {
        s += static_cast<char>(v);
    } else if (v < 0x800) {
        s += static_cast<char>(0xC0 | (v >> 6));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        s += static_cast<char>(0xE0 | (v >> 12));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (v >> 18));
        s += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    }
    return s;
}

// Pieces of the random texts: what the fast path takes (ASCII runs long and short,
// Hangul, Hanja, symbols of two and three bytes), and everything it hands to the engine.
const std::vector<std::string> PIECES = {
    "A",
    " ",
    "\r\n",
    "The quick brown fox jumps over", // longer than one 16-byte block
    "0123456789ABCDEF",
    "IL--41",
    "NI--C3",
    "IL--4",
    "N",
    "NIL--4F", // escapes that begin inside letters that may begin one
    "NI-NI--7E",
    "I",
    std::string("\0", 1),
    std::string("ab\0cd", 5),
    "\x0E",
    "\x0F",
    "\x1B$)C",
    "\x7F",
    utf8(0xAC00),
    utf8(0xD79D),
    utf8(0xB894), // in row 0xC9
    utf8(0x3400), // Unicode 1.1 Hangul block: no code
    utf8(0x4E00),
    utf8(0xF900),
    utf8(0x3000),
    utf8(0xFFE6),
    utf8(0x00A1), // two-byte form with a code
    utf8(0x0391), // Greek capital alpha
    utf8(0x0410), // Cyrillic capital A
    utf8(0xF700), // user-defined area: computed by the engine
    utf8(0xF7BB),
    utf8(0x00E9), // no code
    utf8(0xD7A3),
    utf8(0xD800), // a surrogate reads as a character without a code
    utf8(0xFFFD),
    utf8(0x1F600),
    "\xF4\x90\x80\x80", // above U+10FFFF: read as a character without a code
    "\xF7\xBF\xBF\xBF",
    "\xF0\x8F\xBF\xBF",     // overlong four-byte form
    "\xF8\x88\x80\x80\x80", // five-byte form
    "\x80",
    "\xFF",
    "\xC0\xAF",
    "\xC1\xBF",
    "\xE0\x80\xAF", // overlong three-byte form
    "\xE0\x82\xA1", // overlong form of U+00A1, which has a code
    "\xE0\x9F\xBF", // overlong form of U+07FF
    "\xE0\x90\x90", // overlong form of U+0410, which has a code
    "\xC3"
    "A", // lead byte without its continuation
    "\xEA\xB0"
    "A",
    "\xEA\xB0\xEA\xB0\x80",
    "\xC2", // in runs: each broken by the next
    "\xE0\x80",
    "\xF0\x90\x80",
};
const std::vector<std::string> TAILS = {"\xEA", "\xEA\xB0", "\xF0\x9F\x98", "\xC3", "\xE2\x82"};

TEST(FastPath, EveryFlagCombinationAndCutGivesWhatTheEngineGives) {
    std::mt19937 rng(20261221);
    fast_path_differential::every_flag_combination(forward_module(), PIECES, TAILS, rng);
}

// The target's saved state word, which the fast path no longer keeps, is garbage before every
// call of the module (and of the engine in a mixed conversion): the calls, E2BIG retries and
// cuts inside characters included, still give what a conversion that keeps it gives, as the
// engine saves afresh in front of each batch before it puts the word back from it.
TEST(FastPath, GarbageInTheSavedStateBetweenCallsChangesNothing) {
    std::mt19937 rng(20261221);
    fast_path_differential::every_flag_combination(forward_module(), PIECES, TAILS, rng,
                                                   fast_path_differential::saved_copies::scrambled);
}

// Long texts of what the fast path takes, with rare characters it hands to the engine, so
// that its runs cross 16-byte blocks and buffer ends in every way.
TEST(FastPath, LongRunsGiveWhatTheEngineGives) {
    std::mt19937 rng(7);
    const std::vector<std::string> common = {
        "a", "Hello, world. ", " ", utf8(0xAC00), utf8(0xD55C), utf8(0x4E2D), utf8(0x00B7), "\n"};
    const std::vector<std::string> rare = {utf8(0x00E9), "\xFF", std::string("\0", 1),
                                           utf8(0xF701)};
    int failing_runs = 0;
    for (int i = 0; i < 400 && failing_runs < 5; ++i) {
        std::string text;
        for (size_t n = rng() % 400; n > 0; --n)
            text += rng() % 50 == 0 ? rare[rng() % rare.size()] : common[rng() % common.size()];
        const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
        failing_runs += run_in_step(flags, i % 5 == 4, text, rng) != 0;
    }
}

// Long runs of Hangul behind 0 to 15 bytes of ASCII, so that groups of four syllables meet
// every alignment against the 16-byte loads and the cuts: mostly syllables with a code, now
// and then one without, a Hanja (four in a row that the Hangul lookup does not hold all of),
// values at the ends of the Hangul lookup and forms it must not take.
TEST(FastPath, LongHangulRunsAtEveryAlignmentGiveWhatTheEngineGives) {
    std::mt19937 rng(1221);
    const std::vector<std::string> coded = {utf8(0xAC00), utf8(0xAC01), utf8(0xAC04), utf8(0xB098),
                                            utf8(0xB894), utf8(0xC548), utf8(0xD55C), utf8(0xD79D)};
    const std::vector<std::string> other = {utf8(0xAC02),   utf8(0xD7A3),
                                            utf8(0xD7A4),   utf8(0xABFF),
                                            utf8(0xE000),   utf8(0xEBFF),
                                            utf8(0xEC00),   utf8(0x4E00),
                                            utf8(0xF900),   utf8(0x3000),
                                            utf8(0x3400),   " ",
                                            "\xE0\x82\xA1", std::string("\xEA\xB0") + "A",
                                            "\xED\x9E"};
    int failing_runs = 0;
    for (size_t offset = 0; offset < 16 && failing_runs < 5; ++offset)
        for (int i = 0; i < 24 && failing_runs < 5; ++i) {
            std::string text(offset, 'a');
            for (size_t n = 8 + rng() % 200; n > 0; --n)
                text += rng() % 24 == 0 ? other[rng() % other.size()] : coded[rng() % coded.size()];
            const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
            failing_runs += run_in_step(flags, i % 5 == 4, text, rng) != 0;
        }
}

// A form broken at each of its bytes (by ASCII, a lead of another length or of a form of its
// own, a byte that cannot start a form) where the loops test forms' shapes without reading
// them one by one: at each place of a long run of Hangul (64 bytes of a block, four forms,
// a word's load), far enough into the run that it goes four forms at a time, and right after
// a character that the flags replace with ASCII, where the loop goes back to Hangul behind
// SO. The loops must stop in front of it, though its bytes read as a form would mostly give
// one with a code.
TEST(FastPath, BrokenFormsAmongHangulGiveWhatTheEngineGives) {
    std::vector<std::string> in_runs, after_replacements;
    for (const uint32_t syllable : {0xAC00u, 0xAE00u}) {
        const std::string whole = utf8(syllable);
        std::string run;
        for (size_t i = 0; i < 12; ++i)
            run += whole;
        // Enough in front that the loop writes straight to the output there.
        const std::string words = run + " " + run + " " + run + " ";
        for (size_t at = 0; at < whole.size(); ++at)
            for (const char byte : {' ', '\xC0', '\xCA', '\xEA', '\xFF'}) {
                std::string broken = whole;
                broken[at] = byte;
                for (size_t before = 20; before < 42; ++before) {
                    std::string text;
                    for (size_t i = 0; i < before; ++i)
                        text += whole;
                    in_runs.push_back(text + broken + run);
                }
                for (const std::string &replaced : {utf8(0xE9), std::string("\xFF")})
                    for (const char *gap : {"", " ", "(0123456789abc)"})
                        after_replacements.push_back(words + replaced + gap + broken + run);
            }
    }
    // With the broken form escaped, so that the call goes on after it.
    for (const std::string &text : in_runs)
        EXPECT_EQ(every_output_size(forward_module(), ILLEGAL_REPLACE_HEX, text), 0)
            << fast_path_differential::hex(text);
    // Each replaced with ?.
    for (const std::string &text : after_replacements)
        EXPECT_EQ(every_output_size(forward_module(), ILLEGAL_REPLACE_CHAR, text), 0)
            << fast_path_differential::hex(text);
}

// Long runs of every kind of character with a code besides Hangul (Hanja, symbols, jamo,
// Greek, Cyrillic, box drawing, two- and three-byte forms), with spaces and Hangul between
// them and now and then a character that goes to the engine.
TEST(FastPath, LongRunsOfHanjaAndSymbolsGiveWhatTheEngineGives) {
    std::mt19937 rng(1001);
    const std::vector<std::string> coded = {
        utf8(0x4E00), utf8(0x6F22), utf8(0x5B57), utf8(0xF900), utf8(0x2500), utf8(0x254B),
        utf8(0x3131), utf8(0x314E), utf8(0x03B1), utf8(0x0430), utf8(0x00B7), utf8(0x00A1),
        utf8(0x3000), utf8(0xFF01), utf8(0x2460), " ",          utf8(0xAC00), utf8(0xD55C)};
    const std::vector<std::string> other = {
        utf8(0x00E9), utf8(0x4E02), "\xFF",   std::string("\0", 1),
        "\xE4\xB8",   "IL--41",     "NI--4E", "\xE0\x82\xA1"};
    int failing_runs = 0;
    for (size_t offset = 0; offset < 4 && failing_runs < 5; ++offset)
        for (int i = 0; i < 60 && failing_runs < 5; ++i) {
            std::string text(offset, 'a');
            for (size_t n = 8 + rng() % 300; n > 0; --n)
                text += rng() % 40 == 0 ? other[rng() % other.size()] : coded[rng() % coded.size()];
            const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
            failing_runs += run_in_step(flags, i % 5 == 4, text, rng) != 0;
        }
}

// Glossary lines (a Korean word, its Hanja, each behind a colon, as in `word:漢字:`): runs of
// two to five double-byte characters, Hangul and Hanja mixed within them, between one or two
// ASCII bytes, crossing blocks and buffer ends at every place; now and then a character that
// ends such a run otherwise (one without a code, a two-byte form, an overlong or broken
// form, a byte that cannot start one, a NUL, a letter that may begin a hex escape, a long
// gloss in ASCII).
TEST(FastPath, GlossaryLinesGiveWhatTheEngineGives) {
    std::mt19937 rng(3201);
    const std::vector<std::string> hangul = {utf8(0xAC00), utf8(0xC120), utf8(0xB9AC),
                                             utf8(0xD55C), utf8(0xB894), utf8(0xD79D)};
    const std::vector<std::string> hanja = {utf8(0x67B6), utf8(0x7DDA), utf8(0x6F22),
                                            utf8(0x5B57), utf8(0xF900), utf8(0x4E00)};
    const std::vector<std::string> rare = {utf8(0x3131),
                                           utf8(0x2500),
                                           utf8(0x00B7),
                                           utf8(0x03B1),
                                           utf8(0x4E02),
                                           utf8(0xB620),
                                           utf8(0x00E9),
                                           "\xE0\x82\xA1",
                                           "\xE4\xB8",
                                           "\xFF",
                                           std::string("\0", 1),
                                           "IL--41",
                                           "NI--4E",
                                           "a gloss longer than sixteen bytes",
                                           std::string(15, '.'),
                                           std::string(16, '.')};
    const std::vector<std::string> gaps = {":", ": ", ":\n", " ", "\n"};
    // Mostly of one kind, now and then of the other.
    const auto run_of = [&](const std::vector<std::string> &mostly,
                            const std::vector<std::string> &sometimes) {
        std::string run;
        for (size_t n = 2 + rng() % 4; n > 0; --n) {
            const std::vector<std::string> &from = rng() % 4 == 0 ? sometimes : mostly;
            run += rng() % 60 == 0 ? rare[rng() % rare.size()] : from[rng() % from.size()];
        }
        return run;
    };
    int failing_runs = 0;
    for (size_t offset = 0; offset < 16 && failing_runs < 5; ++offset)
        for (int i = 0; i < 20 && failing_runs < 5; ++i) {
            std::string text(offset, 'a');
            for (size_t n = 4 + rng() % 60; n > 0; --n)
                text += run_of(hangul, hanja) + gaps[rng() % 2] + run_of(hanja, hangul) +
                        gaps[rng() % gaps.size()];
            const uint32_t flags = behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
            failing_runs += run_in_step(flags, i % 5 == 4, text, rng) != 0;
            if (i == 0) {
                EXPECT_EQ(every_output_size(forward_module(), 0, text), 0)
                    << fast_path_differential::hex(text);
            }
        }
}

// Korean words with characters the engine maps inside them and between them, under the
// flags that replace, drop or escape those characters, with every output size: the loops
// take them without leaving, and must still stop short of every end of the output area.
TEST(FastPath, MappedCharactersInsideKoreanWordsAtEveryOutputSizeGiveWhatTheEngineGives) {
    // The last: bytes that cannot start a form, several in a row.
    const std::vector<std::string> mapped = {
        utf8(0x00E9),       utf8(0xB620),          "\xFF", utf8(0x1F600), utf8(0x20AC),
        "\xF4\x90\x80\x80", "\xC0\xAF\x80\xFE\xBF"};
    std::vector<std::string> texts(1);
    for (int i = 0; i < 90; ++i) {
        texts[0] += utf8(0xD55C) + utf8(0xAE00);
        if (i % 3 != 2)
            texts[0] += mapped[static_cast<size_t>(i) % mapped.size()];
        texts[0] += utf8(0xC0AC) + (i % 4 == 0 ? " " : i % 4 == 1 ? ", " : "");
    }
    // One near the end of the input, at each place in a block, so that the loop leaves
    // right after it and little is written behind it.
    std::string words;
    for (int i = 0; i < 6; ++i)
        words += utf8(0xD55C) + utf8(0xAE00) + utf8(0xC0AC) + " ";
    std::string after;
    for (int i = 0; i < 5; ++i)
        after += utf8(0xAC00 + 28 * i);
    for (const std::string &m : mapped)
        for (size_t offset = 0; offset < 16; ++offset)
            texts.push_back(std::string(offset, 'a') + words + m + after);
    // Behind up to 17 ASCII bytes after a syllable, which the loop writes in front of it,
    // with Korean words after it for the loop to go on with, or an illegal byte, which
    // without a flag for it ends the call right behind the mapped character or right behind
    // the ASCII bytes (after words enough that the loop writes straight to the output there).
    const std::string more_words = words + words + words + words;
    for (size_t ascii = 0; ascii <= 17; ++ascii) {
        texts.push_back(words + utf8(0xAC00) + std::string(ascii, '.') + mapped[ascii % 2] + words);
        if (ascii <= 2 || ascii >= 16)
            for (const std::string &m : {mapped[0], mapped[1], std::string()})
                texts.push_back(more_words + utf8(0xAC00) + std::string(ascii, '.') + m + "\xFF" +
                                words);
    }
    // Illegal bytes after one of two bytes earlier in the call, which the flags make the
    // same of each, with ASCII bytes or a Hanja right behind them.
    std::string after_illegal = more_words + "\xC0\xAF" + words;
    for (size_t ascii = 0; ascii <= 2; ++ascii)
        after_illegal += utf8(0xAC00) + std::string(ascii, '.') + "\xFF\xFE, " + words +
                         utf8(0xAC00) + std::string(ascii, '.') + "\xFF\xFE" + utf8(0x6F22) + words;
    texts.push_back(after_illegal);
    // A long run of them up to a form that the end of the input cuts off, which ends the
    // call right behind the run.
    texts.push_back(more_words + "\xC0\xAF" + words + utf8(0xAC00) + utf8(0xB098) +
                    std::string(60, '\xFF') + "\xEA\xB0");
    for (const uint32_t flags : {0u, static_cast<uint32_t>(NON_ID_DISCARD | ILLEGAL_DISCARD),
                                 static_cast<uint32_t>(NON_ID_REPLACE_HEX | ILLEGAL_REPLACE_HEX),
                                 static_cast<uint32_t>(ILLEGAL_REPLACE_CHAR)})
        for (const std::string &text : texts)
            EXPECT_EQ(fast_path_differential::every_output_size(forward_module(), flags, text), 0)
                << "flags 0x" << std::hex << flags;
}

// Characters that the flags drop or replace with ? inside a Korean word (with or without
// ASCII around them, and in it a hex escape that a restore flag looks for), at each place of
// a block and at many places of the loop's output window (behind syllables, or syllables and
// ASCII in turn, which fill it fastest), with the input ending soon after them: the loop
// takes such characters without leaving it where the input and the window leave room for
// that, and must not read or write past either.
TEST(FastPath, MappedCharactersAtEachPlaceOfABlockNearTheEndGiveWhatTheEngineGives) {
    const std::vector<std::string> mapped = {utf8(0x00E9), utf8(0x1F600), "\xC0\xAF",
                                             std::string(8, '\xFF')};
    // ASCII in front and behind, and the flags: with the escapes, the restore flags too.
    const uint32_t drop = NON_ID_DISCARD | ILLEGAL_DISCARD;
    const uint32_t restore = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;
    const struct {
        const char *before, *after;
        uint32_t flags[2];
    } gaps[] = {{"", "", {drop, ILLEGAL_REPLACE_CHAR}},
                {" ", " ", {drop, ILLEGAL_REPLACE_CHAR}},
                {"(0123456789abc)", " ", {drop, ILLEGAL_REPLACE_CHAR}},
                {" ", " NI--41 ", {drop | restore, ILLEGAL_REPLACE_CHAR | restore}},
                {"", "IL--41", {drop | restore, ILLEGAL_REPLACE_CHAR | restore}}};
    const std::string word = utf8(0xD55C) + utf8(0xAE00) + " ";
    int failures = 0;
    for (size_t words = 0; words < 32 && failures < 5; ++words)
        for (size_t before = 0; before < 22; ++before)
            for (const size_t after : {5, 6, 8})
                for (const auto &gap : gaps)
                    for (const char *in_turn : {"", "x"})
                        for (const std::string &m : mapped) {
                            std::string text;
                            for (size_t i = 0; i < words; ++i)
                                text += word;
                            for (size_t i = 0; i < before; ++i)
                                text += in_turn + utf8(0xAC00 + 28 * static_cast<uint32_t>(i));
                            text += gap.before + m + gap.after;
                            for (size_t i = 0; i < after; ++i)
                                text += utf8(0xB098);
                            for (const uint32_t flags : gap.flags)
                                failures += fast_path_differential::one_call_differs(
                                    forward_module(), flags, text, 2 * text.size() + 64);
                        }
}

// Two-byte characters with codes (a middle dot, a Greek letter) inside Korean words behind
// ASCII, which write more bytes than they take, with every output size: near the end of the
// output area the loop writes to a stage over no more input than the room can hold, and
// must not take more there than it can write.
TEST(FastPath, TwoByteCharactersWithCodesInsideWordsAtEveryOutputSizeGiveWhatTheEngineGives) {
    // Densest behind ASCII, then syllables and ASCII in turn, the densest of the loop's own
    // steps, up to the end of a stage's input.
    std::string text = utf8(0xD55C);
    for (int i = 0; i < 60; ++i)
        text += "x" + utf8(i % 2 ? 0x00B7 : 0x03B1);
    for (int i = 0; i < 40; ++i)
        text += "x" + utf8(0xAC00);
    for (const uint32_t flags : {0u, static_cast<uint32_t>(NON_ID_DISCARD)})
        EXPECT_EQ(fast_path_differential::every_output_size(forward_module(), flags, text), 0);
}

// One call over texts the fast path takes whole, with every output size up to what the
// whole text needs: the fast path's loops must stop short of every end of the output area.
TEST(FastPath, EveryOutputSizeGivesWhatTheEngineGives) {
    std::string hangul_run, words, alternating, hanja_words;
    for (int i = 0; i < 120; ++i) {
        hangul_run += utf8(0xAC00 + 28 * (i % 40));
        words += utf8(0xD55C) + utf8(0xAE00) + (i % 5 == 4 ? ".\n" : " ");
        alternating += utf8(0xB098) + (i % 2 ? "x" : "1");
        hanja_words += utf8(0x6F22) + utf8(0x5B57) + utf8(i % 3 ? 0x2500 : 0x03B1) +
                       (i % 4 == 3 ? utf8(0xAC00) : " ");
    }
    for (const std::string &text : {hangul_run, words, alternating, hanja_words})
        EXPECT_EQ(fast_path_differential::every_output_size(forward_module(), 0, text), 0);
}

// The same module, built with an engine that loads the plug-in from the build tree, so that
// transliteration gives the plug-in's text and not the replacement character.
const module_under_test &forward_module_with_plugin() {
    static const module_under_test m(ICV_TEST_MODULE_WITH_PLUGIN);
    return m;
}

// Characters without a code, each again and again within Korean words, that the plug-in
// writes as ASCII letters, as compatibility jamo or as a syllable's composition sequence, or
// refuses (the replacement character), under every flag combination with transliteration.
TEST(FastPath, TransliterationThroughThePluginGivesWhatTheEngineGives) {
    const std::vector<std::string> uncoded = {utf8(0xE9),   utf8(0xFB01),  utf8(0x1100),
                                              utf8(0xB620), utf8(0x1F600), utf8(0x2010)};
    const std::vector<std::string> coded = {utf8(0xAC00), utf8(0xB098) + utf8(0xB2E4), " ", "abc",
                                            utf8(0x6F22)};
    std::mt19937 rng(20261222);
    const auto text_of = [&](size_t length) {
        std::string text;
        while (text.size() < length)
            text += rng() % 6 == 0 ? uncoded[rng() % uncoded.size()] : coded[rng() % coded.size()];
        return text;
    };
    int failing_runs = 0;
    for (int i = 0; i < 300 && failing_runs < 5; ++i) {
        const uint32_t flags =
            NON_ID_TRANSLITERATE | behaviour_flags_of(rng() % BEHAVIOUR_FLAG_COMBINATIONS);
        failing_runs += fast_path_differential::run_in_step(forward_module_with_plugin(), flags,
                                                            i % 5 == 4, text_of(400), rng) != 0;
    }
    EXPECT_EQ(failing_runs, 0);
    EXPECT_EQ(every_output_size(forward_module_with_plugin(), NON_ID_TRANSLITERATE, text_of(300)),
              0);
}

} // namespace
