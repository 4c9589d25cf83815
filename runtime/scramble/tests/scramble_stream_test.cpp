#include "runtime/scramble/scramble_stream.h"

#include "runtime/scramble/tests/scramble_test_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;
using scramble_test::from_hex;
using scramble_test::plain;
using scramble_test::word;

namespace {

using bytes = std::vector<unsigned char>;

bool same_state(const keystream_state& a, const keystream_state& b) { return a.s0 == b.s0 && a.s1 == b.s1; }

}  // namespace

// From a reference written apart from this code: the state of seed
// 0x5eed1234 and the plain message scrambled with it.
TEST(scramble_stream, matches_fixed_vectors_from_a_derived_state)
{
    const keystream_state start = keystream_state_from_seed(0x5eed1234);
    EXPECT_EQ(start.s0, 0xc6bb5b5c11c43f48ull);
    EXPECT_EQ(start.s1, 0xffc709fb8517a274ull);

    struct vector_case {
        std::size_t length;
        const char* hex;
    };
    const vector_case cases[] = {
        {8, "9aa97ca69418e4bf"},
        {13, "9aa97ca69418e4bf34e7dbeab2"},
        {64,
         "9aa97ca69418e4bf34e7dbeab27a7e0d2210972fc4d458b1abe79acff3fede520cdbdbddabe3f63fd94209fdde900c09"
         "9b42865eb487a6057cea2db5677a932d"},
    };
    for (const vector_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        const bytes expected = from_hex(c.hex);
        ASSERT_EQ(expected.size(), c.length);
        bytes b = plain(c.length);
        keystream_state state = start;
        scramble_stream(state, b.data(), b.size());
        EXPECT_EQ(b, expected);
        state = start;
        descramble_stream(state, b.data(), b.size());
        EXPECT_EQ(b, plain(c.length));
    }
}

TEST(scramble_stream, round_trips_every_length_through_the_same_states)
{
    for (std::size_t length = 0; length <= 300; ++length) {
        const bytes original = plain(length);
        bytes b = original;
        keystream_state send = keystream_state_from_seed(std::uint32_t(length) * 2654435761u);
        keystream_state receive = send;
        const keystream_state start = send;
        scramble_stream(send, b.data(), b.size());
        EXPECT_EQ(b == original, length == 0) << length;
        descramble_stream(receive, b.data(), b.size());
        EXPECT_EQ(b, original) << length;
        EXPECT_TRUE(same_state(send, receive)) << length;
        EXPECT_EQ(same_state(send, start), length == 0) << length;
    }
}

TEST(scramble_stream, a_flipped_bit_flips_its_own_bit_and_changes_every_later_word)
{
    const std::size_t length = 64, words = length / 8;
    const bytes original = plain(length);
    const keystream_state start = keystream_state_from_seed(42);
    bytes s = original;
    keystream_state state = start;
    scramble_stream(state, s.data(), s.size());

    for (const auto& [word_index, bit] : {std::pair<std::size_t, int>{2, 0}, {2, 63}, {0, 40}, {7, 9}}) {
        SCOPED_TRACE(testing::Message() << "word " << word_index << " bit " << bit);
        bytes damaged = s;
        damaged[word_index * 8 + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        state = start;
        descramble_stream(state, damaged.data(), damaged.size());
        for (std::size_t w = 0; w < word_index; ++w) EXPECT_EQ(word(damaged, w), word(original, w)) << w;
        EXPECT_EQ(word(damaged, word_index) ^ word(original, word_index), std::uint64_t(1) << bit);
        for (std::size_t w = word_index + 1; w < words; ++w) EXPECT_NE(word(damaged, w), word(original, w)) << w;
    }
}
