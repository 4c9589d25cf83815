/*
 * Checks the bit writer and reader against each other and against a plain model that places one
 * bit at a time. The first test covers random codes at many start positions, and the others pin
 * down the edges: a start inside a byte, a write that does not fit, and reads beyond the end.
 * Fixed seeds and literal bytes make each failure repeatable.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/vantrel/bitstream/bit_reader.h"
#include "codec/vantrel/bitstream/bit_writer.h"

namespace vantrel {
namespace {

struct code {
    std::uint32_t bits;
    unsigned length;
};

std::vector<code> random_codes(std::mt19937& rng, int count) {
    std::vector<code> codes;
    for (int i = 0; i < count; ++i) {
        const unsigned length = rng() % 33;
        // The bits above the length are left random, so the test also shows that put masks them
        // off.
        codes.push_back({static_cast<std::uint32_t>(rng()), length});
    }
    return codes;
}

// The reference: one stream bit at a time, bit n into bit n % 8 of byte n / 8.
std::vector<std::uint8_t> bit_by_bit(const std::vector<code>& codes, unsigned start_bit, std::size_t size) {
    std::vector<std::uint8_t> out(size, 0);
    std::size_t n = start_bit;
    for (const code& c : codes)
        for (unsigned i = 0; i < c.length; ++i, ++n)
            if ((c.bits >> i) & 1) out[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
    return out;
}

TEST(BitStream, WriterMatchesBitByBitAndReaderReadsItBackAtEveryAlignment) {
    std::mt19937 rng(7);
    // Sixteen starts cover each bit offset in the first byte and again in the second.
    for (unsigned start = 0; start < 16; ++start) {
        const auto codes = random_codes(rng, 300);
        // 300 codes of at most 32 bits need 1200 bytes, plus up to 15 bits of start, so no put can
        // run out of room.
        std::vector<std::uint8_t> out(1400, 0);
        bit_writer w(out, start);
        for (const code& c : codes) ASSERT_TRUE(w.put(c.bits, c.length));
        auto expected = bit_by_bit(codes, start, out.size());
        EXPECT_EQ(out, expected) << "start " << start;
        // The writer's cached partial byte must equal the bits in memory below the position, since
        // the next put writes that byte again from the cache.
        EXPECT_EQ(w.partial_bits, out[w.bit_position / 8] & ((1u << (w.bit_position % 8)) - 1));

        bit_reader r(std::span<const std::uint8_t>(out.data(), w.byte_length()), start);
        for (const code& c : codes) {
            // A shift by 32 is undefined for a 32-bit value, so the full length gets its own mask.
            const std::uint32_t mask = c.length == 32 ? ~0u : (1u << c.length) - 1;
            ASSERT_EQ(r.read(c.length), c.bits & mask);
        }
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.bit_position, w.bit_position);
    }
}

TEST(BitStream, WriterStartingInsideAByteKeepsTheBitsBelowThePosition) {
    std::vector<std::uint8_t> out = {0xFF, 0xFF};
    bit_writer w(out, 5);
    ASSERT_TRUE(w.put(0, 3));
    // Bits 5 to 7 were cleared and the five ones below them kept.
    EXPECT_EQ(out[0], 0x1F);
    // Position 8 is already on a byte boundary, so aligning adds nothing.
    ASSERT_TRUE(w.align_to_byte());
    EXPECT_EQ(w.bit_position, 8u);
}

TEST(BitStream, WriteThatDoesNotFitWritesNothingAndEveryLaterWriteFails) {
    // Guard bytes after the writer's room must never change.
    std::vector<std::uint8_t> buffer(12, 0xAA);
    bit_writer w(std::span<std::uint8_t>(buffer.data(), 3));
    EXPECT_TRUE(w.put(0x1234, 16));
    EXPECT_TRUE(w.put(0x3F, 6));
    EXPECT_FALSE(w.put(0x7, 3));  // 25 bits in 24
    EXPECT_TRUE(w.overflow);
    EXPECT_FALSE(w.put(1, 1));  // sticky, although one bit would fit
    // 16 + 6 bits went in; the refused 3 did not move the position.
    EXPECT_EQ(w.bit_position, 22u);
    for (std::size_t i = 3; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAA) << i;
    EXPECT_EQ(buffer[0], 0x34);
    EXPECT_EQ(buffer[1], 0x12);
    // The six ones are followed by zeros, not by the old 0xAA bits, because the last byte is
    // written whole.
    EXPECT_EQ(buffer[2], 0x3F);

    bit_writer none(std::span<std::uint8_t>{});
    // A write of no bits fits even where there is no room at all.
    EXPECT_TRUE(none.put(0, 0));
    EXPECT_FALSE(none.put(0, 1));
    // Two bytes hold 16 bits, so a start at 17 lies outside and overflows at once.
    bit_writer past(std::span<std::uint8_t>(buffer.data(), 2), 17);
    EXPECT_TRUE(past.overflow);
}

TEST(BitStream, ReaderSeesZerosAheadButConsumingPastTheEndIsAnError) {
    // The third byte is nonzero and lies just outside the reader's span, so reading it would show
    // up in the 24-bit peek.
    const std::vector<std::uint8_t> data = {0xA5, 0x0F, 0x77};
    bit_reader r(std::span<const std::uint8_t>(data.data(), 2));
    EXPECT_EQ(r.peek(16), 0x0FA5u);
    EXPECT_EQ(r.peek(24), 0x0FA5u);  // the byte past the end is not read
    EXPECT_EQ(r.read(12), 0xFA5u);
    // Only 4 of the 16 bits are left.
    EXPECT_FALSE(r.skip(5));
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.bit_position, 12u);
    EXPECT_EQ(r.read(1), 0u);  // sticky, although bits are left
    EXPECT_EQ(r.bit_position, 12u);

    // Consuming exactly the last bit is no error.
    bit_reader exact(std::span<const std::uint8_t>(data.data(), 2), 8);
    EXPECT_EQ(exact.read(8), 0x0Fu);
    EXPECT_TRUE(exact.ok());
    EXPECT_EQ(exact.bits_left(), 0u);
    bit_reader beyond(std::span<const std::uint8_t>(data.data(), 1), 9);
    EXPECT_TRUE(beyond.error);
}

}  // namespace
}  // namespace vantrel
