// icvconv with the build tree's real conversion modules, where what it does depends on how
// the bytes of UTF-8 input make up characters.
#include "run_program.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using icv_test::RunOptions;
using icv_test::RunResult;

// Runs the program on input as its standard input, with modules taken from the build tree's
// directory.
RunResult icvconv(const std::vector<std::string> &args, const std::string &input) {
    return icv_test::run_program(
        ICVCONV_PATH, args, RunOptions{.stdin_data = input, .module_dir = ICV_BUILD_MODULE_DIR});
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A call handed a piece that ended after such a form stopped with EINVAL, since only the
// next byte shows the form broken, and returned no count: "at least 6 bytes" for 12.
TEST(IcvconvModules, VerboseCountIsExactWhereAFormIsCutOffInFrontOfAscii) {
    const std::string e = "\xC3\xA9";
    // Nine bytes, of which the three two-byte characters make up six and the spaces the rest.
    const std::string six = e + " " + e + " " + e + " ";
    for (const std::string cut_off : {"\xC3", "\xE3", "\xE3\x81", "\xF0\x9F\x98"}) {
        const std::string input = six + cut_off + "a" + six;
        // The text around the broken form holds six such bytes on either side, 12 in all. The
        // bytes of the broken form are illegal input, not characters without a code, and must not
        // be added.
        const std::string expected =
            "icvconv: 12 bytes of input belonged to characters that ISO-2022-KR cannot "
            "represent\n";
        // From one byte a piece to a buffer larger than the whole input, so that a piece ends at
        // every place, inside the cut-off form too.
        for (size_t size = 1; size <= input.size() + 1; ++size) {
            SCOPED_TRACE("a form cut off after " + std::to_string(cut_off.size()) +
                         " of its bytes, buffer size " + std::to_string(size));
            const RunResult r = icvconv({"-c", "-v", "-f", "UTF-8", "-t", "ISO-2022-KR",
                                         "--buffer-size=" + std::to_string(size)},
                                        input);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "   a   ");
            EXPECT_TRUE(contains(r.err, expected)) << r.err;
        }
    }
}

// The module counts the bytes of such characters; the user is told how many they were.
TEST(IcvconvModules, ReplacedCharactersAreCountedAsCharactersAtEveryBufferSize) {
    // é, an emoji and a Hangul syllable of Unicode 1.1, with illegal bytes among them.
    const std::string input = "\xC3\xA9 \xE3"
                              "a \xF0\x9F\x98\x80\xC3\xA9\x80\xE3\x90\x80 \xEA\xB0\x80";
    // Each size cuts the characters elsewhere; one that is split between two buffers must still
    // count once.
    for (size_t size = 1; size <= input.size() + 1; ++size) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        const RunResult r = icvconv({"--illegal=discard", "-f", "UTF-8", "-t", "ISO-2022-KR",
                                     "--buffer-size=" + std::to_string(size)},
                                    input);
        // Discarding illegal bytes was asked for, replacing characters was not, and it is the
        // replacing that makes the status 1.
        EXPECT_EQ(r.status, 1);
        // The lone E3 and 80 vanish; é gives the first question mark, and the emoji, the second é
        // and U+3400 give the three in a row. The literal is split after \x0E because the 0 that
        // follows would be read as another hex digit.
        EXPECT_EQ(r.out, "? a ??? \x1B$)C\x0E"
                         "0!\x0F");
        EXPECT_TRUE(contains(r.err, "icvconv: replaced 4 characters that ISO-2022-KR cannot "
                                    "represent with its replacement character"))
            << r.err;
    }
}

const std::string bom = "\xEF\xBB\xBF";

// The encodings go in front of the caller's arguments, so that these may end with file names.
RunResult to_iso2022kr(std::vector<std::string> args, const std::string &input) {
    args.insert(args.begin(), {"-f", "UTF-8", "-t", "ISO-2022-KR"});
    return icvconv(args, input);
}

// A byte order mark at the start of UTF-8 input once became a replaced character.
TEST(IcvconvModules, AByteOrderMarkAtTheStartOfAFileIsDroppedUnlessKept) {
    // Sizes 1 and 2 split the three-byte mark over several reads, 3 ends a read right behind it,
    // and 65536 takes the whole input at once.
    for (const char *size : {"1", "2", "3", "65536"}) {
        SCOPED_TRACE(size);
        const RunResult r = to_iso2022kr({"-v", "--buffer-size", size}, bom + "ab");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ab");
        // The dropped mark still counts as read: three bytes of it and two of text.
        EXPECT_TRUE(contains(r.err, "read 5 bytes, wrote 2 bytes")) << r.err;

        // With -c a kept mark is discarded as a character without a code, so the output is the
        // same as for a dropped one. Only the next run, which replaces it, shows that it was kept.
        const RunResult kept =
            to_iso2022kr({"--keep-bom", "-c", "--buffer-size", size}, bom + "ab");
        EXPECT_EQ(kept.status, 0) << kept.err;
        EXPECT_EQ(kept.out, "ab");
        const RunResult replaced = to_iso2022kr({"--keep-bom", "--buffer-size", size}, bom + "ab");
        EXPECT_EQ(replaced.status, 1);
        EXPECT_EQ(replaced.out, "?ab");
    }
    // Only the whole mark at the very start: its first bytes alone and a mark later on
    // stay.
    struct Case {
        std::string input;
        std::string output;
    };
    // The two bytes EF BB may begin a mark until the a shows that they do not; then they are
    // ordinary illegal input, which is discarded here. Of two marks in a row only the first is
    // dropped, and the second is replaced like any other character without a code.
    for (const Case &c : {Case{"", ""},
                          Case{"\xEF\xBB"
                               "a",
                               "a"},
                          Case{"a" + bom, "a?"}, Case{bom + bom, "?"}}) {
        // Both choices are made explicitly, so the status is 0 even where something is replaced or
        // discarded.
        const RunResult r =
            to_iso2022kr({"--illegal=discard", "--unrepresentable=replace"}, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.output);
    }
}

TEST(IcvconvModules, PositionsCountTheBytesOfADroppedByteOrderMark) {
    const icv_test::ScratchDirectory dir;
    icv_test::write_file(dir.file("one"), bom + "x\n");
    icv_test::write_file(dir.file("two"), bom + "ab\xFF");
    // Each file starts afresh: the mark of the second one is dropped too, and its offsets do not
    // include the bytes of the first. There FF lies behind three bytes of mark and two of text, at
    // offset 5, while the column leaves the mark out and is 3.
    const RunResult r = to_iso2022kr({dir.file("one"), dir.file("two")}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "x\nab");
    EXPECT_TRUE(
        contains(r.err, dir.file("two") + ":1:3: illegal input sequence at byte offset 5: FF"))
        << r.err;
}

// ---- Encodings of the platform's iconv(3) -------------------------------------------------

// The text in `encoding` as the platform's iconv(3) writes it; nothing when it does not
// know the encoding.
std::optional<std::string> platform_encode(const std::string &text, const std::string &encoding) {
    const iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in = text;
    // Four bytes for each byte of text cover UTF-32, where one ASCII byte becomes four; the 16
    // more leave room for a byte order mark or closing bytes.
    std::string out(text.size() * 4 + 16, '\0');
    char *from = in.data();
    size_t from_left = in.size();
    char *to = out.data();
    size_t to_left = out.size();
    const size_t result = iconv(cd, &from, &from_left, &to, &to_left);
    // Writes what the encoding still owes at the end, such as a return to its initial state.
    iconv(cd, nullptr, nullptr, &to, &to_left);
    iconv_close(cd);
    // Looked at only after the close, so that the descriptor is released on failure as well.
    if (result == static_cast<size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - to_left);
    return out;
}

const std::string korean = "\xEA\xB0\x80\xEB\x82\x98 abc \xE5\xAD\xB8\n"; // 가나 abc 學

TEST(IcvconvPlatform, OtherEncodingsReachIso2022krThroughUtf8BothWays) {
    // Serves twice: as the output that every other source encoding must lead to, and as the input
    // for the way back.
    const RunResult direct = to_iso2022kr({}, korean);
    ASSERT_EQ(direct.status, 0) << direct.err;
    for (const char *encoding : {"UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32", "EUC-KR"}) {
        const std::optional<std::string> encoded = platform_encode(korean, encoding);
        if (!encoded) {
            // A missing encoding fails the test instead of skipping it, and the others are still
            // tried.
            ADD_FAILURE() << "the platform's iconv(3) lacks " << encoding;
            continue;
        }
        // The odd sizes cut through the two-byte and four-byte units of UTF-16 and UTF-32.
        for (const char *size : {"1", "2", "3", "7", "65536"}) {
            SCOPED_TRACE(std::string(encoding) + ", buffer size " + size);
            const RunResult in =
                icvconv({"-f", encoding, "-t", "ISO-2022-KR", "--buffer-size", size}, *encoded);
            EXPECT_EQ(in.status, 0) << in.err;
            EXPECT_EQ(in.out, direct.out);
            const RunResult out =
                icvconv({"-f", "ISO-2022-KR", "-t", encoding, "--buffer-size", size}, direct.out);
            EXPECT_EQ(out.status, 0) << out.err;
            // Byte for byte what the platform writes in one call, so a byte order mark that it
            // puts in front must appear once, however small the pieces.
            EXPECT_EQ(out.out, *encoded);
        }
    }
}

TEST(IcvconvPlatform, IllegalInputIsReportedAtTheInputsOwnOffset) {
    // a b, an unpaired surrogate, c: in UTF-16LE.
    const std::string input("a\0b\0\0\xD8"
                            "c\0",
                            8);
    for (size_t size = 1; size <= input.size() + 1; ++size) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        const RunResult r = icvconv(
            {"-f", "UTF-16LE", "-t", "ISO-2022-KR", "--buffer-size=" + std::to_string(size)},
            input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "ab");
        // Two units of two bytes precede the surrogate, hence offset 4 and column 5. The byte
        // named is 00, the low half of D800, which comes first in little-endian order.
        EXPECT_TRUE(contains(r.err, "<stdin>:1:5: illegal input sequence at byte offset 4: 00"))
            << r.err;
        // Passed over a code unit at a time.
        const RunResult discarded =
            icvconv({"-f", "UTF-16LE", "-t", "ISO-2022-KR", "--illegal=discard",
                     "--buffer-size=" + std::to_string(size)},
                    input);
        EXPECT_EQ(discarded.status, 0) << discarded.err;
        // The c survives only if both bytes of the surrogate are passed over; skipping one would
        // shift every later unit by a byte.
        EXPECT_EQ(discarded.out, "abc");
    }
    const RunResult from_kr = icvconv({"-f", "ISO-2022-KR", "-t", "UTF-16LE"}, "A\n\xFF");
    EXPECT_EQ(from_kr.status, 1);
    EXPECT_EQ(from_kr.out, std::string("A\0\n\0", 4));
    EXPECT_TRUE(contains(from_kr.err, "<stdin>:2:1: illegal input sequence at byte offset 2: FF"))
        << from_kr.err;
    // C3 asks for a continuation byte and the parenthesis is none, so the error lies at C3 itself,
    // behind the x.
    const RunResult from_utf8 = icvconv({"-f", "UTF-8", "-t", "ISO-8859-1"}, "x\xC3(");
    EXPECT_EQ(from_utf8.status, 1);
    EXPECT_TRUE(contains(from_utf8.err, "<stdin>:1:2: illegal input sequence at byte offset 1"))
        << from_utf8.err;
}

TEST(IcvconvPlatform, CountsStayExactAtEveryBufferSize) {
    // é, an emoji and a Hangul syllable of Unicode 1.1 among characters ISO-2022-KR has.
    const std::optional<std::string> input = platform_encode(
        "\xC3\xA9\xEA\xB0\x80\xF0\x9F\x98\x80 x \xE3\x90\x80\xEA\xB0\x80", "UTF-16LE");
    ASSERT_TRUE(input);
    for (size_t size = 1; size <= input->size() + 1; ++size) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        const std::string buffer = "--buffer-size=" + std::to_string(size);
        const RunResult told = icvconv({"-f", "UTF-16LE", "-t", "ISO-2022-KR", buffer}, *input);
        EXPECT_EQ(told.status, 1);
        // é, the emoji and U+3400; the syllable 가 has a code and is not counted.
        EXPECT_TRUE(contains(told.err, "icvconv: replaced 3 characters that ISO-2022-KR"))
            << told.err;
        const RunResult counted = icvconv(
            {"-v", "--unrepresentable=hex", "-f", "UTF-16LE", "-t", "ISO-2022-KR", buffer}, *input);
        EXPECT_EQ(counted.status, 0) << counted.err;
        // In UTF-8 the three take 2, 4 and 3 bytes, which makes 9, whereas in the UTF-16LE input
        // they take 8. The message names the form because the count is not one of the input's own
        // bytes.
        EXPECT_TRUE(contains(counted.err, "icvconv: 9 bytes of input (in its UTF-8 form) belonged "
                                          "to characters that ISO-2022-KR cannot represent\n"))
            << counted.err;
    }
}

// Where the platform writes TO, the flags' choices for what it lacks are made here.
TEST(IcvconvPlatform, ChoicesForWhatThePlatformsTargetLacksAreKept) {
    const std::string kr = "\x1B$)C\x0E"
                           "0!\x0F"
                           "A"; // 가A
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string output;
    };
    // Only the first case, where nothing was chosen, has status 1, though its output equals that
    // of the explicit replacement. The hex form writes one escape for each UTF-8 byte of the
    // syllable, EA B0 80.
    const Case cases[] = {
        {{}, 1, "?A"},
        {{"--unrepresentable=replace"}, 0, "?A"},
        {{"--unrepresentable=discard"}, 0, "A"},
        {{"-c"}, 0, "A"},
        {{"--unrepresentable=hex"}, 0, "NI--EANI--B0NI--80A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no choice" : c.options.front());
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-v", "-f", "ISO-2022-KR", "-t", "ISO-8859-1"});
        const RunResult r = icvconv(args, kr);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.output);
        // The count is 3 whatever the choice, as the syllable has three bytes in UTF-8, though
        // only two in the ISO-2022-KR input.
        EXPECT_TRUE(contains(r.err, "3 bytes of input (in its UTF-8 form) belonged")) << r.err;
    }
    const RunResult utf16 = icvconv({"-f", "UTF-8", "-t", "UTF-16LE"}, "a\xEA\xB0\x80");
    EXPECT_EQ(utf16.status, 0) << utf16.err;
    // U+AC00 is stored low byte first, as 00 AC, and no byte order mark is written for UTF-16LE.
    EXPECT_EQ(utf16.out, std::string("a\0\0\xAC", 4));
}

TEST(IcvconvPlatform, ListSaysWhichNamesAreOursAndWhichThePlatforms) {
    const RunResult r = icvconv({"-l"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    // The heading divides the list: module pairs must stand before it, the platform's names after
    // it.
    const size_t platform = r.out.find("\nThe platform's iconv(3), to and from UTF-8");
    ASSERT_NE(platform, std::string::npos) << r.out;
    // A pair that is not listed fails here too, since npos is not less than any position.
    EXPECT_LT(r.out.find("UTF-8 -> ISO2022-KR\n"), platform);
    // The line feeds on both sides ask for a whole line, so that UTF-16LE cannot pass for UTF-16.
    for (const char *name : {"\nUTF-16\n", "\nUTF-32LE\n", "\nEUC-KR\n"})
        EXPECT_NE(r.out.find(name, platform), std::string::npos) << name;
}

} // namespace
