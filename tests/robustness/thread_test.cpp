// Conversions in many threads at once, each thread with descriptors of its own: the modules
// keep no mutable global data, so every thread gets exactly what a conversion alone gets.
// Run under ThreadSanitizer it also shows any data race between the conversions.
#include "robustness/robustness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

const std::string GA = "\xEA\xB0\x80";
const std::string HANJA = "\xE4\xB8\x80"; // U+4E00

struct job {
    uint32_t flags;
    std::string text;
};

// Texts with every kind of character, under flags that take every branch of the engine.
const std::vector<job> JOBS = {
    {0, "A" + GA + GA + "B\r\n" + HANJA + "xyz"},
    {0, "\xC3\xA9" + GA + "\xF0\x9F\x98\x80"},
    {ILLEGAL_DISCARD, GA + "\xFF\x80" + GA + "A"},
    {ILLEGAL_REPLACE_CHAR, "\xC3"
                           "A" +
                               GA + "\xE0\x80\xAF"},
    {ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX, GA + "\xFF\xC3\xA9" + GA},
    {ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX, GA + "IL--41NI--C3NI--A9IL-"},
    {NON_ID_DISCARD, "\xC3\xA9"
                     "A" +
                         GA},
};

// One text converted in pieces of a few bytes, each call with a small area, then flushed,
// then decoded through the reverse module.
struct result {
    std::string encoded;
    std::string decoded;

    bool operator==(const result &) const = default;
};

result run_job(const job &j, size_t piece) {
    result r;
    conversion forward(forward_module(), j.flags);
    size_t pos = 0;
    size_t avail = std::min(j.text.size(), piece);
    while (pos < j.text.size()) {
        // Room for any one character of these texts, so that every call moves on.
        const call_outcome c = forward.convert(j.text.substr(pos, avail - pos), 16 + piece);
        r.encoded += c.out;
        pos += c.consumed;
        if (c.error == EILSEQ || (c.error == EINVAL && avail == j.text.size()))
            break;
        if (pos == avail || c.error == EINVAL)
            avail = std::min(j.text.size(), avail + piece);
    }
    r.encoded += forward.flush(8).out;
    conversion reverse(reverse_module(), 0);
    r.decoded = reverse.convert(r.encoded, 4 * r.encoded.size() + 8).out;
    return r;
}

TEST(Threads, EachConversionGetsWhatItGetsAlone) {
    constexpr size_t PIECES[] = {1, 2, 5};
    std::vector<result> expected;
    for (const job &j : JOBS)
        for (size_t piece : PIECES)
            expected.push_back(run_job(j, piece));

    constexpr unsigned THREADS = 16;
    constexpr int ROUNDS = 40;
    std::barrier start(THREADS);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < ROUNDS; ++round) {
                // Each thread starts at a job of its own, so that different conversions
                // overlap.
                for (size_t k = 0; k < expected.size(); ++k) {
                    const size_t i = (k + t) % expected.size();
                    const job &j = JOBS[i / std::size(PIECES)];
                    if (!(run_job(j, PIECES[i % std::size(PIECES)]) == expected[i]))
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// String conversions and flag changes at the same time in many threads.
TEST(Threads, StringConversionsAndFlagChanges) {
    const std::string text = "A" + GA + "\xFF" + GA + "\xE4\xB8";
    auto convert_string = [&](int flags) {
        std::unique_ptr<char[]> in(new char[text.size()]);
        std::memcpy(in.get(), text.data(), text.size());
        constexpr size_t ROOM = 32;
        std::unique_ptr<char[]> out(new char[ROOM]);
        size_t il = text.size(), ol = ROOM;
        const size_t r = forward_module().iconvstr(in.get(), &il, out.get(), &ol, flags);
        return std::to_string(r) + ":" + std::to_string(il) + ":" +
               std::string(out.get(), ROOM - ol);
    };
    const std::string plain = convert_string(0);
    const std::string replaced = convert_string(ILLEGAL_REPLACE_CHAR);
    ASSERT_NE(plain, replaced);

    constexpr unsigned THREADS = 16;
    std::barrier start(THREADS);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            conversion conv(forward_module(), 0);
            for (int round = 0; round < 200; ++round) {
                const bool replace = (round + t) % 2 == 0;
                if (convert_string(replace ? ILLEGAL_REPLACE_CHAR : 0) !=
                    (replace ? replaced : plain))
                    ++mismatches;
                if (conv.set(CTL_SET_FLAGS, replace ? ILLEGAL_DISCARD : 0) != 0 ||
                    conv.get(CTL_GET_DISCARD) != (replace ? 1 : 0))
                    ++mismatches;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
