/*
 * Checks that chunks are joined into the message they carry, and that inconsistent, nested or
 * oversized ones end without a delivery. Chunks are built as complete messages, go through viewing
 * and descrambling as in the intake, and reach chunk_reassembly, whose callback records what
 * completes. The tests then compare the recorded bytes, the slots in use and the bytes held with
 * what the pieces and limits allow.
 */
#include "recv/receiver/intake/chunk_reassembly.h"
#include "recv/receiver/intake/message_descramble.h"
#include "recv/receiver/intake/tests/message_builder.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Zivurav {
namespace {

using test::bytes;

struct chunk_feeder {
    explicit chunk_feeder(intake_limits limits = {}) : chunks(limits) {}

    // Descrambles the chunk message as the dispatch does, then adds it.
    e_intake_result add(bytes chunk)
    {
        message_view view;
        // A refusal by either step counts as dropped, so a test that expects failed can get it
        // from chunks.add alone.
        if (!view_message(chunk, view) || !descramble_message(view, false)) return e_intake_result::dropped;
        return chunks.add(view, [this](message_view& carried) {
            // Copied out, since the tests compare it after the slot has been given up.
            completed.emplace_back(carried.bytes.begin(), carried.bytes.end());
            return e_intake_result::ok;
        });
    }

    chunk_reassembly chunks;
    std::vector<bytes> completed;
};

const bytes carried_video = test::make_message(0, 4, test::pattern(40, 3), test::pattern(3000, 4));
const bytes carried_metadata = test::make_message(2, 3, test::pattern(8, 5), test::pattern(100, 6));

TEST(ChunkReassembly, CarriedMessageCompletesOnItsLastPiece)
{
    chunk_feeder feeder;
    const auto pieces = test::make_chunks(carried_video, 1000, 2);
    // 12 + 40 + 3000 = 3052 bytes cut at 1000 make pieces of 1000, 1000, 1000 and 52.
    ASSERT_EQ(pieces.size(), 4u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(feeder.add(pieces[i]), e_intake_result::ok);
        EXPECT_EQ(feeder.completed.size(), i + 1 == pieces.size() ? 1u : 0u);
    }
    EXPECT_EQ(feeder.completed[0], carried_video);
    EXPECT_EQ(feeder.chunks.slots_in_use(), 0u);
    EXPECT_EQ(feeder.chunks.held_bytes(), 0u);
}

TEST(ChunkReassembly, SlotsInterleaveAndEachCompletesAlone)
{
    chunk_feeder feeder;
    const auto video = test::make_chunks(carried_video, 700, 0);
    const auto metadata = test::make_chunks(carried_metadata, 30, 1);
    std::size_t v = 0, m = 0;
    while (v < video.size() || m < metadata.size()) {
        if (v < video.size()) {
            EXPECT_EQ(feeder.add(video[v++]), e_intake_result::ok);
        }
        if (m < metadata.size()) {
            EXPECT_EQ(feeder.add(metadata[m++]), e_intake_result::ok);
        }
    }
    ASSERT_EQ(feeder.completed.size(), 2u);
    // The metadata's 120 bytes need 4 pieces of 30 and the video's 3052 need 5 of 700, so the
    // metadata finishes first although the video started first.
    EXPECT_EQ(feeder.completed[0], carried_metadata);
    EXPECT_EQ(feeder.completed[1], carried_video);
}

TEST(ChunkReassembly, InconsistentChunksFailAndFreeTheirSlot)
{
    const auto pieces = test::make_chunks(carried_video, 1000, 4);
    const auto total = static_cast<std::uint32_t>(carried_video.size());
    intake_limits limits;
    limits.max_message_bytes = 1u << 20;
    // Each chunk arrives in slot 4 after the first 1000 bytes of a 3052-byte message. The fourth
    // would bring the slot to 1000 + 2100 = 3100 bytes; the fifth announces 3053.
    struct {
        const char* what;
        bytes chunk;
    } cases[] = {
        {"total past the bound", test::make_message(3, 3, test::chunk_kind_header((1u << 20) + 1, 4), test::pattern(10, 0))},
        {"total at most", test::make_message(3, 3, test::chunk_kind_header(0xFFFFFFFFu, 4), test::pattern(10, 0))},
        {"total below a header", test::make_message(3, 3, test::chunk_kind_header(11, 4), test::pattern(5, 0))},
        {"piece runs past the total", test::make_message(3, 3, test::chunk_kind_header(total, 4), test::pattern(2100, 0))},
        {"total changes", test::make_message(3, 3, test::chunk_kind_header(total + 1, 4), test::pattern(10, 0))},
    };
    for (const auto& c : cases) {
        chunk_feeder feeder(limits);
        ASSERT_EQ(feeder.add(pieces[0]), e_intake_result::ok);
        EXPECT_EQ(feeder.add(c.chunk), e_intake_result::failed) << c.what;
        EXPECT_EQ(feeder.chunks.slots_in_use(), 0u) << c.what;
        EXPECT_EQ(feeder.chunks.held_bytes(), 0u) << c.what;
        // A fresh message in the slot goes through.
        for (const auto& p : pieces) feeder.add(p);
        // Exactly one delivery shows that nothing of the failed message stayed in the slot to mix
        // with the new pieces.
        ASSERT_EQ(feeder.completed.size(), 1u) << c.what;
    }
}

TEST(ChunkReassembly, CarriedMessagesMustAgreeWithTheirTotal)
{
    // A carried message whose own header claims more than the total: failed.
    bytes liar = carried_metadata;
    // Byte 8 is the low byte of the payload length: 100 becomes 101, so the header claims 121
    // bytes while the chunks announce 120.
    liar[8] = static_cast<std::uint8_t>(liar[8] + 1);
    chunk_feeder feeder;
    const auto pieces = test::make_chunks(liar, 50, 0);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(feeder.add(pieces[i]), e_intake_result::ok);
    EXPECT_EQ(feeder.add(pieces.back()), e_intake_result::failed);
    EXPECT_TRUE(feeder.completed.empty());

    // A chunk inside a chunk is dropped when complete.
    const bytes inner = test::make_message(3, 3, test::chunk_kind_header(100, 9), test::pattern(20, 1));
    for (const auto& p : test::make_chunks(inner, 16, 1)) feeder.add(p);
    EXPECT_TRUE(feeder.completed.empty());
    EXPECT_EQ(feeder.chunks.slots_in_use(), 0u);

    // A kind header too short for its fields is dropped, never read past.
    bytes short_kind_header = test::make_message(3, 3, test::pattern(13, 0), test::pattern(4, 0));
    EXPECT_EQ(feeder.add(short_kind_header), e_intake_result::dropped);
}

TEST(ChunkReassembly, MemoryFollowsTheBytesSentNotTheTotalAnnounced)
{
    chunk_feeder feeder;
    // Announces 200 MiB and sends 16 bytes; reserving the announced total up front would break the
    // 8192-byte limit below.
    bytes claim = test::make_message(3, 3, test::chunk_kind_header(200u << 20, 0), test::pattern(16, 0));
    EXPECT_EQ(feeder.add(claim), e_intake_result::ok);
    EXPECT_LE(feeder.chunks.held_bytes(), 8192u);
}

TEST(ChunkReassembly, AllSlotsTogetherStayWithinTheirByteBound)
{
    intake_limits limits;
    limits.max_message_bytes = 1u << 20;
    limits.max_chunk_bytes = 64u << 10;
    chunk_feeder feeder(limits);
    // Many slots of one byte each: the per-slot charge ends them.
    e_intake_result last = e_intake_result::ok;
    std::uint16_t slot = 0;
    // Payload alone could reach 10000 bytes at most, well under the 65536 allowed, so the failure
    // has to come from what each slot is charged besides its data.
    for (; slot < 10000 && last == e_intake_result::ok; ++slot)
        last = feeder.add(test::make_message(3, 3, test::chunk_kind_header(1000, slot), test::pattern(1, 0)));
    EXPECT_EQ(last, e_intake_result::failed);
    EXPECT_LE(feeder.chunks.held_bytes(), limits.max_chunk_bytes);
    feeder.chunks.clear();
    EXPECT_EQ(feeder.chunks.held_bytes(), 0u);

    // One large message in assembly: pieces past the bound fail.
    last = e_intake_result::ok;
    // 100 pieces would carry 409600 bytes, short of the 1 MiB total, so the message cannot
    // complete before the byte bound is met.
    for (int i = 0; i < 100 && last == e_intake_result::ok; ++i)
        last = feeder.add(test::make_message(3, 3, test::chunk_kind_header(1u << 20, 7), test::pattern(4096, 0)));
    EXPECT_EQ(last, e_intake_result::failed);
    // The failed slot is freed whole, including the pieces it had already accepted.
    EXPECT_EQ(feeder.chunks.held_bytes(), 0u);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
