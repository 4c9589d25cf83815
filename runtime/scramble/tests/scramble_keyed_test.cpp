#include "runtime/scramble/scramble_keyed.h"

#include "runtime/scramble/scramble_key.h"
#include "runtime/scramble/tests/scramble_test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;
using scramble_test::from_hex;
using scramble_test::plain;
using scramble_test::word;

namespace {

using bytes = std::vector<unsigned char>;

bytes scrambled(bytes b, std::uint32_t seed)
{
    scramble_keyed(b.data(), b.size(), seed);
    return b;
}

bytes descrambled(bytes b, std::uint32_t seed)
{
    descramble_keyed(b.data(), b.size(), seed);
    return b;
}

}  // namespace

// Computed by a reference written apart from this code, so that a fault that
// scramble and descramble share cannot hide behind a good round trip.
TEST(scramble_keyed, matches_fixed_vectors_both_ways)
{
    struct vector_case {
        std::uint32_t seed;
        std::size_t length;
        const char* hex;
    };
    const vector_case cases[] = {
        {0x1234abcd, 0, ""},
        {0x1234abcd, 7, "f7c35dace6b001"},
        {0x1234abcd, 8, "e3259bda0d7f56c1"},
        {0x1234abcd, 13, "0e9349f23c9861b3af3a0a6275"},
        {0x1234abcd, 200,
         "a3ac6b1bd2139e4c4b79e47522bd79745419fd5abbb4e41d5e41132f5ec358ad7aae6e8d9227220c108e3c1ab0516f52"
         "98a611890f16486e7e81baea7d92eef500c9c7c8081dd7d11268d554eb4768f2cfed69db7bfd7c95f4fe1c513a70ce26"
         "f24dd42acb7f98e70c9fbd2646fa2637131c29862aac3a59bc8520dcf7b90f99554d06b1c8efed09f511d4d5d540879d"
         "5dcac22dcef9ecd6655e4535d23a608a8d7230689899e4a21553b45a0d5ad80fbdf2906a79d79251c59392ad77fd31b8"
         "ed7d5aa8c853d41e"},
        {0xfedc0001, 0, ""},
        {0xfedc0001, 7, "f7c35dace6b001"},
        {0xfedc0001, 8, "03eefdc4ecf69a62"},
        {0xfedc0001, 13, "e21ac25856391190af3a0a6275"},
        {0xfedc0001, 200,
         "c3509188aaaf6dde4b42ddd77ba23aa454712bb24bb73aa35e01959b9cf154cf7aaef00174ca7399108e8cb7d1c968de"
         "98a691b5bbe99b007e81ba1e9a3c3d4e00c9c7a8e483c4121268d55484a8b0c6cfed69db7bfd7c95f4fe1c513a70ce26"
         "f24dd42acb7f98e70c9fbd2646fa2637131c29862aac3a59bc8520dcf7b90f99554d06b1c8efed09f511d4d5d540879d"
         "5dcac22dcef9ecd6655e4535d23a608a8d7230689899e4a21553b45a0d5ad80fbdf2906a79d79251c59392ad77fd31b8"
         "ed7d5aa8c853d41e"},
    };
    for (const vector_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << std::hex << c.seed << std::dec << " length " << c.length);
        const bytes expected = from_hex(c.hex);
        ASSERT_EQ(expected.size(), c.length);
        EXPECT_EQ(scrambled(plain(c.length), c.seed), expected);
        EXPECT_EQ(descrambled(expected, c.seed), plain(c.length));
    }
}

TEST(scramble_keyed, round_trips_every_length)
{
    for (std::size_t length = 0; length <= 300; ++length) {
        const bytes original = plain(length);
        const bytes s = scrambled(original, 0x9abc0000u + std::uint32_t(length));
        EXPECT_EQ(s == original, length == 0) << length;
        EXPECT_EQ(descrambled(s, 0x9abc0000u + std::uint32_t(length)), original) << length;
    }
}

TEST(scramble_keyed, short_buffers_take_the_key_alone_and_the_seed_from_eight_bytes)
{
    bytes key_only = plain(7);
    for (int i = 0; i < 7; ++i) key_only[i] ^= scramble_key::text[i];
    EXPECT_EQ(scrambled(plain(7), 1), key_only);
    EXPECT_EQ(scrambled(plain(7), 0xffffffff), key_only);

    EXPECT_NE(scrambled(plain(8), 1), scrambled(plain(8), 2));
}

TEST(scramble_keyed, bytes_past_128_are_mixed_but_not_key_xored)
{
    // Mixing the key-XORed words by hand must give the scrambled bytes: the
    // key text reaches bytes 0 to 127 only.
    const std::size_t length = 200;
    bytes expected = plain(length);
    for (std::size_t i = 0; i < 128; ++i) expected[i] ^= scramble_key::text[i];
    std::uint32_t chain = 77;
    auto mix = [](std::uint64_t x) { return x * scramble_key::multiplier - scramble_key::addend; };
    for (std::size_t w = 0; w < length / 8; ++w) {
        const std::uint64_t e = mix(word(expected, w)) ^ mix(std::uint64_t(length) * chain);
        for (int b = 0; b < 8; ++b) expected[w * 8 + b] = static_cast<unsigned char>(e >> (8 * b));
        chain = static_cast<std::uint32_t>(e);
    }
    EXPECT_EQ(scrambled(plain(length), 77), expected);
}

TEST(scramble_keyed, mixing_key_depends_on_the_length)
{
    // A 12-byte header and 48-byte payload scrambled apart differ from the
    // same 60 bytes scrambled as one buffer.
    const bytes whole = plain(60);
    bytes header(whole.begin(), whole.begin() + 12), payload(whole.begin() + 12, whole.end());
    scramble_keyed(header.data(), header.size(), 5);
    scramble_keyed(payload.data(), payload.size(), 5);
    bytes apart = header;
    apart.insert(apart.end(), payload.begin(), payload.end());
    EXPECT_NE(apart, scrambled(whole, 5));
}

TEST(scramble_keyed, a_flipped_bit_reaches_its_own_word_and_through_the_chain_the_next)
{
    const std::size_t length = 80, words = length / 8;
    const bytes original = plain(length);
    const bytes s = scrambled(original, 0xabcdef01);
    struct flip_case {
        std::size_t word_index;
        int bit;
        std::vector<std::size_t> changed;
    };
    const flip_case cases[] = {
        {3, 0, {3, 4}}, {3, 31, {3, 4}}, {3, 32, {3}}, {3, 63, {3}}, {9, 5, {9}}, {0, 17, {0, 1}},
    };
    for (const flip_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word_index << " bit " << c.bit);
        bytes damaged = s;
        damaged[c.word_index * 8 + c.bit / 8] ^= static_cast<unsigned char>(1u << (c.bit % 8));
        const bytes back = descrambled(damaged, 0xabcdef01);
        for (std::size_t w = 0; w < words; ++w) {
            const bool expect_change = std::find(c.changed.begin(), c.changed.end(), w) != c.changed.end();
            EXPECT_EQ(word(back, w) != word(original, w), expect_change) << "word " << w;
        }
    }
}
