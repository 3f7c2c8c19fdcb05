// icvconv with the build tree's real conversion modules, where what it does depends on how
// the bytes of UTF-8 input make up characters.
#include "run_program.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using icv_test::RunOptions;
using icv_test::RunResult;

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
    const std::string six = e + " " + e + " " + e + " ";
    for (const std::string cut_off : {"\xC3", "\xE3", "\xE3\x81", "\xF0\x9F\x98"}) {
        const std::string input = six + cut_off + "a" + six;
        const std::string expected =
            "icvconv: 12 bytes of input belonged to characters that ISO-2022-KR cannot "
            "represent\n";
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
    for (size_t size = 1; size <= input.size() + 1; ++size) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        const RunResult r = icvconv({"--illegal=discard", "-f", "UTF-8", "-t", "ISO-2022-KR",
                                     "--buffer-size=" + std::to_string(size)},
                                    input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "? a ??? \x1B$)C\x0E"
                         "0!\x0F");
        EXPECT_TRUE(contains(r.err, "icvconv: replaced 4 characters that ISO-2022-KR cannot "
                                    "represent with its replacement character"))
            << r.err;
    }
}

const std::string bom = "\xEF\xBB\xBF";

RunResult to_iso2022kr(std::vector<std::string> args, const std::string &input) {
    args.insert(args.begin(), {"-f", "UTF-8", "-t", "ISO-2022-KR"});
    return icvconv(args, input);
}

// A byte order mark at the start of UTF-8 input once became a replaced character.
TEST(IcvconvModules, AByteOrderMarkAtTheStartOfAFileIsDroppedUnlessKept) {
    for (const char *size : {"1", "2", "3", "65536"}) {
        SCOPED_TRACE(size);
        const RunResult r = to_iso2022kr({"-v", "--buffer-size", size}, bom + "ab");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ab");
        EXPECT_TRUE(contains(r.err, "read 5 bytes, wrote 2 bytes")) << r.err;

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
    for (const Case &c : {Case{"", ""},
                          Case{"\xEF\xBB"
                               "a",
                               "a"},
                          Case{"a" + bom, "a?"}, Case{bom + bom, "?"}}) {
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
    const RunResult r = to_iso2022kr({dir.file("one"), dir.file("two")}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "x\nab");
    EXPECT_TRUE(
        contains(r.err, dir.file("two") + ":1:3: illegal input sequence at byte offset 5: FF"))
        << r.err;
}

} // namespace
