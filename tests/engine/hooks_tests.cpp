// The hooks an opener may switch on: a composition table (matched while reading, or
// expanded while writing) and a direct converter. The module itself installs neither, so
// they are proven here on the toy encoding with tables installed on the state.
#include "engine/engine_harness.h"
#include "engine/toy_encoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::string SO(1, '\x0E');
const std::string SI(1, '\x0F');

// "qu" reads as 'K'; "xyz" as the unrepresentable 0xD181.
const comp_entry INPUT_TABLE[] = {
    {{'q', 'u'}, 2, 'K'},
    {{'x', 'y', 'z'}, 3, 0xD181},
};

class CompositionOnInput : public ::testing::Test {
  protected:
    CompositionOnInput() : st(&toy_source_desc, &toy_target_desc) {
        st->comp_table = INPUT_TABLE;
        st->comp_len = std::size(INPUT_TABLE);
        st->comp_mode = 0;
    }
    // Converts the parts in successive calls and flushes; the outputs joined.
    std::string convert(const std::vector<std::string> &parts) {
        std::string out;
        for (const std::string &part : parts) {
            const call_outcome r = st.convert(part, 32);
            EXPECT_EQ(r.error, 0) << part;
            EXPECT_EQ(r.consumed, part.size()) << part;
            out += r.out;
        }
        return out + st.flush(8).out;
    }
    engine_state st;
};

TEST_F(CompositionOnInput, SequencesBecomeOneCharacter) {
    struct row {
        std::vector<std::string> parts;
        std::string expected;
    };
    const row rows[] = {
        {{"qu"}, "K"},      {{"aquqb"}, "aKqb"},    {{"qa"}, "qa"},        {{"xyq"}, "xyq"},
        {{"q", "u"}, "K"},  {{"x", "y", "z"}, "?"}, {{"q"}, "q"},          {{"xy"}, "xy"},
        {{"q", "a"}, "qa"}, {{"xy", "q"}, "xyq"},   {{"xy", "qu"}, "xyK"}, {{"x", "xyz"}, "x?"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(convert(r.parts), r.expected) << ::testing::PrintToString(r.parts);
        st.flush(-1);
    }
}

TEST_F(CompositionOnInput, MatchedSequenceCountsAllItsBytes) {
    EXPECT_EQ(st.convert("axyz", 8), (call_outcome{"a?", 3, 0, 4}));
}

TEST_F(CompositionOnInput, IllegalInputAfterHeldValuesIsHandledAfterThem) {
    ASSERT_EQ(st.convert("q", 8), (call_outcome{"", 0, 0, 1}));
    EXPECT_EQ(st.convert("\xFF", 8), (call_outcome{"q", FAILED, EILSEQ, 0}));
    st->flags = ILLEGAL_REPLACE_CHAR;
    EXPECT_EQ(st.convert("\xFF", 8), (call_outcome{"?", 0, 0, 1}));
}

TEST_F(CompositionOnInput, HeldValuesThatDoNotFitStayHeld) {
    ASSERT_EQ(st.convert("xy", 8).error, 0);
    EXPECT_EQ(st.flush(1), (call_outcome{"", FAILED, E2BIG, 0}));
    EXPECT_EQ(st.flush(2), (call_outcome{"xy", 0, 0, 0}));
}

// Direct converter: 'Z' becomes a composition code, 'W' one that no entry lists, 0xF1
// (which has no UCS-4 value) is illegal, 0xC1xx are unrepresentable; the rest pass.
int direct(uint32_t *out, uint32_t inc) {
    switch (inc) {
    case 'Z':
        *out = 0xFFFF0001;
        return 1;
    case 'W':
        *out = 0xFFFF0009;
        return 1;
    case 0xF1:
        return -1;
    default:
        if ((inc >> 8) == 0xC1)
            return 0;
        *out = inc;
        return 1;
    }
}

const comp_entry OUTPUT_TABLE[] = {
    {{'a', 0xC281, 'b'}, 3, 0xFFFF0001},
};

class CompositionOnOutput : public ::testing::Test {
  protected:
    CompositionOnOutput() : st(&toy_source_desc, &toy_target_desc) {
        st->direct_conv = direct;
        st->comp_table = OUTPUT_TABLE;
        st->comp_len = std::size(OUTPUT_TABLE);
        st->comp_mode = 1;
    }
    engine_state st;
};

TEST_F(CompositionOnOutput, CodesAreWrittenAsTheirSequence) {
    EXPECT_EQ(st.convert("cZd", 16), (call_outcome{"ca" + SO + "\xC2\x81" + SI + "bd", 0, 0, 3}));
}

TEST_F(CompositionOnOutput, UnlistedCodeWritesNothing) {
    EXPECT_EQ(st.convert("cWd", 16), (call_outcome{"cd", 0, 0, 3}));
}

TEST_F(CompositionOnOutput, SequenceIsWrittenWholeOrNotAtAll) {
    for (size_t room = 0; room < 6; ++room) {
        engine_state fresh(&toy_source_desc, &toy_target_desc);
        fresh->direct_conv = direct;
        fresh->comp_table = OUTPUT_TABLE;
        fresh->comp_len = 1;
        fresh->comp_mode = 1;
        EXPECT_EQ(fresh.convert("Z", room), (call_outcome{"", FAILED, E2BIG, 0})) << room;
    }
    EXPECT_EQ(st.convert("Z", 6).out, "a" + SO + "\xC2\x81" + SI + "b");
}

TEST_F(CompositionOnOutput, DirectConverterDecidesIllegalAndUnrepresentable) {
    EXPECT_EQ(st.convert("c\xF1", 8), (call_outcome{"c", FAILED, EILSEQ, 1}));
    EXPECT_EQ(st.convert("c\xC1\x90", 8), (call_outcome{"c?", 2, 0, 3}));
}

TEST(DirectConverter, ConvertsHeldRestorationValues) {
    engine_state st(&toy_source_desc, &toy_target_desc, ILLEGAL_RESTORE_HEX);
    st->direct_conv = direct;
    ASSERT_EQ(st.convert("IL-", 8), (call_outcome{"", 0, 0, 3}));
    EXPECT_EQ(st.flush(8), (call_outcome{"IL-", 0, 0, 0}));
}

} // namespace
