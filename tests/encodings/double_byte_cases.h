// The case tables of the state-free double-byte encodings (EUC-KR, CP949) and what runs
// them over a descriptor: reads over a stream, writes into every size of room, the wide
// forms, and whole conversions through the engine.
#pragma once

#include "byte_buffers.h"
#include "engine/engine_harness.h"
#include "generic_iconv/generic_iconv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace double_byte_test {

// A value no operation under test produces, to see whether an inc was written.
inline constexpr uint32_t UNTOUCHED = 0x5A5A5A5A;

struct Read {
    int result;
    int error;
    uint32_t inc; // UNTOUCHED where the read gives no character
};

// The reads of one case, each on what is left of the input after the one before; EINVAL
// ends a case.
struct ReadCase {
    const char *name;
    Bytes input;
    std::vector<Read> reads;
};

inline void run_reads(const encoding_desc &desc, const ReadCase &c) {
    SCOPED_TRACE(c.name);
    generic_iconv_state st{};
    size_t pos = 0, step = 0;
    while (pos < c.input.size()) {
        ASSERT_LT(step, c.reads.size()) << "more reads than expected";
        const Read &want = c.reads[step];
        SCOPED_TRACE(testing::Message() << "read " << ++step);
        ExactBuffer in(Bytes(c.input.begin() + static_cast<ptrdiff_t>(pos), c.input.end()));
        uint32_t inc = UNTOUCHED;
        st._errno = 0;
        const int result = desc.read_char(&st, in.data(), in.size(), &inc);
        EXPECT_EQ(result, want.result);
        EXPECT_EQ(st._errno, want.error);
        EXPECT_EQ(inc, want.inc) << std::hex << inc;
        EXPECT_EQ(st.raw_len, 0u) << "the reader keeps no raw-bytes record";
        if (st._errno == EINVAL)
            break;
        ASSERT_GT(result, 0);
        pos += static_cast<size_t>(result);
    }
    EXPECT_EQ(step, c.reads.size()) << "fewer reads than expected";
}

// An inc and its bytes; no bytes where the inc is no code and cannot be written.
struct WriteCase {
    uint32_t inc;
    Bytes bytes;
};

inline void run_write(const encoding_desc &desc, const WriteCase &c) {
    SCOPED_TRACE(testing::Message() << "inc 0x" << std::hex << c.inc);
    generic_iconv_state st{};
    if (c.bytes.empty()) {
        ExactBuffer out(MAX_BYTES_PER_INC);
        EXPECT_EQ(desc.output_char(&st, c.inc, out.data(), out.size()), 0);
        EXPECT_EQ(st._errno, 0);
        EXPECT_EQ(out.all(), ExactBuffer(MAX_BYTES_PER_INC).all());
        return;
    }
    for (size_t room = 0; room < c.bytes.size(); ++room) {
        st._errno = 0;
        ExactBuffer out(room);
        EXPECT_EQ(desc.output_char(&st, c.inc, out.data(), out.size()), 0) << room;
        EXPECT_EQ(st._errno, E2BIG) << room;
    }
    st._errno = 0;
    ExactBuffer out(c.bytes.size() + 1);
    EXPECT_EQ(desc.output_char(&st, c.inc, out.data(), out.size()),
              static_cast<int>(c.bytes.size()));
    EXPECT_EQ(st._errno, 0);
    EXPECT_EQ(hex(out.first(c.bytes.size())), hex(c.bytes));
    EXPECT_EQ(out.data()[c.bytes.size()], ExactBuffer::FILL) << "a byte written past the code";
}

// A wide character: the value, and whether the encoding takes it as a code.
struct WideCase {
    uint32_t value;
    bool code;
};

inline void run_wide(const encoding_desc &desc, const WideCase &c) {
    SCOPED_TRACE(testing::Message() << "wide 0x" << std::hex << c.value);
    generic_iconv_state st{};
    Bytes bytes(sizeof c.value);
    std::memcpy(bytes.data(), &c.value, sizeof c.value);
    ExactBuffer in(bytes);
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(desc.read_wchar(&st, in.data(), in.size(), &inc), 4);
    EXPECT_EQ(st._errno, c.code ? 0 : EILSEQ);
    EXPECT_EQ(inc, c.code ? c.value : UNTOUCHED);
    for (size_t short_by = 1; short_by < 4; ++short_by) {
        st._errno = 0;
        ExactBuffer part(Bytes(bytes.begin(), bytes.end() - static_cast<ptrdiff_t>(short_by)));
        EXPECT_EQ(desc.read_wchar(&st, part.data(), part.size(), &inc),
                  static_cast<int>(part.size()));
        EXPECT_EQ(st._errno, EINVAL);
    }

    st._errno = 0;
    ExactBuffer out(4);
    EXPECT_EQ(desc.output_wchar(&st, c.value, out.data(), out.size()), c.code ? 4 : 0);
    EXPECT_EQ(st._errno, 0);
    EXPECT_EQ(hex(out.all()), hex(c.code ? bytes : ExactBuffer(4).all()));
    if (c.code) {
        ExactBuffer small(3);
        EXPECT_EQ(desc.output_wchar(&st, c.value, small.data(), small.size()), 0);
        EXPECT_EQ(st._errno, E2BIG);
        EXPECT_EQ(small.all(), ExactBuffer(3).all());
    }
}

// A whole conversion to UTF-8 through the engine: the input, the flags, and what the call
// writes, returns and consumes.
struct EngineCase {
    const char *name;
    std::string input;
    uint32_t flags;
    std::string out;
    size_t result;
    int error;
    size_t consumed;
};

inline void run_engine(const encoding_desc &from, const encoding_desc &to, const EngineCase &c) {
    SCOPED_TRACE(c.name);
    engine_state st(&from, &to, c.flags);
    ASSERT_EQ(st.opened(), 1);
    const call_outcome got = st.convert(c.input, 64);
    EXPECT_EQ(printable(got.out), printable(c.out));
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.consumed, c.consumed);
}

// The slots every state-free double-byte descriptor fills alike.
inline void expect_common_slots(const encoding_desc &desc) {
    ASSERT_EQ(desc.non_id_char_len, 4u);
    EXPECT_EQ(desc.non_id_char[0], uint32_t{'?'});
    ASSERT_EQ(desc.non_id_prefix_len, 16u);
    ASSERT_EQ(desc.illegal_prefix_len, 16u);
    const uint32_t ni[] = {'N', 'I', '-', '-'};
    const uint32_t il[] = {'I', 'L', '-', '-'};
    EXPECT_EQ(std::memcmp(desc.non_id_prefix, ni, sizeof ni), 0);
    EXPECT_EQ(std::memcmp(desc.illegal_prefix, il, sizeof il), 0);
    ASSERT_NE(desc.hex_to_int, nullptr);
    EXPECT_EQ(desc.hex_to_int('0'), 0);
    EXPECT_EQ(desc.hex_to_int('F'), 15);
    EXPECT_EQ(desc.hex_to_int('f'), 15);
    EXPECT_EQ(desc.hex_to_int('G'), -1);
    EXPECT_EQ(desc.hex_to_int(0xA3C6), -1) << "a two-byte code is no digit";
    EXPECT_EQ(desc.init_udata, nullptr);
    EXPECT_EQ(desc.save_udata, nullptr);
    EXPECT_EQ(desc.restore_udata, nullptr);
    EXPECT_EQ(desc.reset_shift_state, nullptr);
}

} // namespace double_byte_test
