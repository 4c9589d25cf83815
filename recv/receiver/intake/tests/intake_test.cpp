/*
 * Drives a message_intake through its public entrances with handlers that record, and compares
 * what arrives, in which order and from which transport. Messages come from the builder, scrambled
 * unless its last argument is false. The tests cover control-stream reads cut at odd places,
 * single transport buffers, broken headers and the state that reset clears. The last one measures
 * the resident memory of the process, so its outcome depends on the allocator as well as on the
 * intake.
 */
#include "recv/receiver/intake/message_intake.h"
#include "recv/receiver/intake/tests/message_builder.h"
#include "recv/receiver/intake/tests/recording_handlers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace Zurudezave::ZAV::Zivurav {
namespace {

using test::bytes;
using test::delivered;

const bytes video_kh = test::pattern(40, 1);
const bytes video_pl = test::pattern(300, 2);
const bytes meta_kh = test::pattern(8, 3);
const bytes meta_pl = test::pattern(21, 4);

TEST(MessageIntake, ControlStreamMessagesAreDescrambledAndRoutedInOrder)
{
    test::recording_handlers handlers;
    message_intake intake(handlers, "source");
    bytes stream = test::concat({test::make_message(0, 4, video_kh, video_pl), test::make_message(2, 3, meta_kh, meta_pl),
                                 test::make_message(0, 4, video_kh, video_pl, false),  // unscrambled: dropped
                                 test::make_message(1, 2, meta_kh, video_pl)});
    // The dropped third message decides the result, though the audio message after it is still
    // delivered.
    EXPECT_EQ(intake.control_bytes(stream), e_intake_result::dropped);
    const std::vector<delivered> want = {
        {e_message_kind::video, 4, video_kh, video_pl, false},
        {e_message_kind::metadata, 3, meta_kh, meta_pl, false},
        {e_message_kind::audio, 2, meta_kh, video_pl, false},
    };
    EXPECT_EQ(handlers.messages, want);
    // Video and audio over the control connection keep it as their transport.
    const std::vector<std::pair<e_message_kind, e_source_type>> kept = {
        {e_message_kind::video, e_source_type::control},
        {e_message_kind::video, e_source_type::control},
        {e_message_kind::audio, e_source_type::control},
    };
    // Four messages, three entries: metadata is not reported, and the unscrambled video is,
    // because the transport is reported before the drop.
    EXPECT_EQ(handlers.kept, kept);
}

TEST(MessageIntake, ChunkStreamInterruptedByOtherMessagesStillCompletes)
{
    test::recording_handlers handlers;
    message_intake intake(handlers, "");
    const bytes carried = test::make_message(0, 4, video_kh, test::pattern(5000, 9));
    // 12 + 40 + 5000 = 5052 bytes cut at 1200 give five pieces, the last of 252 bytes.
    const auto pieces = test::make_chunks(carried, 1200, 3);
    std::vector<bytes> stream;
    for (const auto& p : pieces) {
        stream.push_back(p);
        stream.push_back(test::make_message(2, 3, meta_kh, meta_pl));
    }
    bytes all = test::concat(stream);
    // Cut into reads that end mid-header and mid-chunk.
    for (std::size_t at = 0; at < all.size(); at += 777)
        EXPECT_EQ(intake.control_bytes(std::span(all).subspan(at, std::min<std::size_t>(777, all.size() - at))),
                  e_intake_result::ok);
    // Five metadata messages and the one carried video.
    ASSERT_EQ(handlers.messages.size(), pieces.size() + 1);
    // The carried video arrives right after its last piece, before the
    // metadata that followed that piece.
    const delivered& video = handlers.messages[handlers.messages.size() - 2];
    EXPECT_EQ(video.kind, e_message_kind::video);
    EXPECT_EQ(video.payload, test::pattern(5000, 9));
    EXPECT_EQ(video.kind_header, video_kh);
    EXPECT_EQ(handlers.kept.back(), (std::pair{e_message_kind::video, e_source_type::control}));
    EXPECT_EQ(intake.chunks().slots_in_use(), 0u);
}

TEST(MessageIntake, TransportMessagesMustFillTheirBufferExactly)
{
    test::recording_handlers handlers;
    message_intake intake(handlers, "source");
    bytes message = test::make_message(0, 4, video_kh, video_pl, false);
    bytes longer = message;
    longer.push_back(0);
    EXPECT_EQ(intake.transport_message(longer, e_source_type::quic, true), e_intake_result::dropped);
    // One byte too many and one too few: both are refused before the handlers hear of them, so
    // neither shows up in kept below.
    EXPECT_EQ(intake.transport_message(std::span(message).first(message.size() - 1), e_source_type::quic, true),
              e_intake_result::dropped);
    EXPECT_TRUE(handlers.messages.empty());

    // Unscrambled video from a transport that vouches for it (multicast, QUIC)
    // is taken; from one that does not, dropped.
    EXPECT_EQ(intake.transport_message(message, e_source_type::udp_unicast, false), e_intake_result::dropped);
    EXPECT_EQ(intake.transport_message(message, e_source_type::udp_multicast, true), e_intake_result::ok);
    ASSERT_EQ(handlers.messages.size(), 1u);
    EXPECT_TRUE(handlers.messages[0].from_multicast);
    const std::vector<std::pair<e_message_kind, e_source_type>> kept = {
        {e_message_kind::video, e_source_type::udp_unicast},
        {e_message_kind::video, e_source_type::udp_multicast},
    };
    EXPECT_EQ(handlers.kept, kept);
}

TEST(MessageIntake, RepeatedHeaderFailsTheConnectionBeforeDescrambling)
{
    test::recording_handlers handlers;
    message_intake intake(handlers, "source");
    bytes message = test::make_message(2, 3, meta_kh, meta_pl);
    // The 29-byte body has room for the copied header, which covers the 8-byte kind header and 4
    // bytes of payload. The lengths stay valid, so both entrances get as far as the comparison.
    std::copy_n(message.begin(), message_header_size, message.begin() + message_header_size);
    EXPECT_EQ(intake.control_bytes(message), e_intake_result::failed);
    EXPECT_EQ(intake.transport_message(message, e_source_type::multi_tcp, false), e_intake_result::failed);
    EXPECT_TRUE(handlers.messages.empty());
}

TEST(MessageIntake, OverflowingLengthsFailTheConnection)
{
    test::recording_handlers handlers;
    intake_limits limits;
    limits.max_message_bytes = 1u << 16;
    message_intake intake(handlers, "source", limits);
    bytes head(message_header_size);
    // The lengths add up to 0x100000010; a 32-bit sum would wrap to 16 and pass the 65536-byte
    // bound. The 12 header bytes alone are enough to fail.
    write_message_header({0x8004, 0, 0xFFFFFFF0u, 0x20}, head.data());
    EXPECT_EQ(intake.control_bytes(head), e_intake_result::failed);
    // The rest of the broken stream is ignored until it is interrupted.
    bytes good = test::make_message(2, 3, meta_kh, meta_pl);
    // The stream answers failed once and dropped from then on. The ignored bytes must stay
    // scrambled, or the same buffer would not be accepted after the interruption.
    EXPECT_EQ(intake.control_bytes(good), e_intake_result::dropped);
    intake.control_interrupted();
    EXPECT_EQ(intake.control_bytes(good), e_intake_result::ok);

    // A chunk announcing more than the bound, over the control stream.
    bytes chunk = test::make_message(3, 3, test::chunk_kind_header((1u << 16) + 1, 0), test::pattern(4, 0));
    EXPECT_EQ(intake.control_bytes(chunk), e_intake_result::failed);
    EXPECT_EQ(handlers.messages.size(), 1u);
}

TEST(MessageIntake, ResetFreesPartialMessagesAndChunks)
{
    test::recording_handlers handlers;
    message_intake intake(handlers, "source");
    // 352 bytes cut at 100 give four pieces; feeding one leaves slot 0 open.
    auto pieces = test::make_chunks(test::make_message(0, 4, video_kh, video_pl), 100, 0);
    EXPECT_EQ(intake.control_bytes(pieces[0]), e_intake_result::ok);
    bytes partial = test::make_message(2, 3, meta_kh, meta_pl);
    // 5 bytes are less than a header, so the splitter has to keep them for the next read.
    EXPECT_EQ(intake.control_bytes(std::span(partial).first(5)), e_intake_result::ok);
    EXPECT_GT(intake.chunks().held_bytes(), 0u);
    intake.reset();
    EXPECT_EQ(intake.chunks().held_bytes(), 0u);
    EXPECT_EQ(intake.splitter().partial_size(), 0u);
    // Sent whole again: had the 5 bytes survived the reset, they would be taken as the start of
    // this message and shift its fields.
    EXPECT_EQ(intake.control_bytes(partial), e_intake_result::ok);
    EXPECT_EQ(handlers.messages.size(), 1u);
}

// Resident bytes of this process.
std::uint64_t resident_bytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    // 0 stands for failure, which the ASSERT_GT on the first measurement turns into a test
    // failure.
    if (!f) return 0;
    unsigned long long total = 0, resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &total, &resident);
    std::fclose(f);
    // statm counts in pages, hence the multiplication.
    return got == 2 ? resident * std::uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

TEST(MessageIntake, MemoryAChunkFloodGrewGoesBackToTheSystemWhenTheConnectionEnds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    constexpr std::uint64_t margin = 24u << 20;
    test::recording_handlers handlers;
    message_intake intake(handlers, "source");
    constexpr std::uint32_t piece = 1u << 20;
    const bytes payload = test::pattern(piece, 7);
    // Slots filled 1 MiB at a time to just short of their end, so none completes.
    auto fill = [&](std::uint16_t first_slot, std::uint16_t slots, std::uint32_t total) {
        for (std::uint16_t slot = first_slot; slot < first_slot + slots; ++slot) {
            // The strict comparison stops one piece early: a total of 8 MiB gets 7 pieces, 20 MiB
            // gets 19.
            for (std::uint32_t sent = 0; sent + piece < total; sent += piece) {
                const bytes chunk = test::make_message(3, 3, test::chunk_kind_header(total, slot), payload);
                ASSERT_EQ(intake.control_bytes(std::span(const_cast<bytes&>(chunk))), e_intake_result::ok);
            }
        }
    };
    // A large slot first: once its block is freed, the heap serves the
    // smaller ones below from its own pages rather than from fresh mappings.
    fill(1, 1, 20u << 20);
    intake.reset();
    // Measured after the first reset, so that whatever the large slot left in the process counts
    // as baseline.
    const std::uint64_t before = resident_bytes();
    ASSERT_GT(before, 0u);

    // Within the bounds: 30 slots of 8 MiB each, some 240 MiB held.
    fill(1, 30, 8u << 20);
    // 30 slots with 7 MiB sent to each make 210 MiB, which leaves 10 MiB of slack over the bound
    // checked.
    EXPECT_GE(intake.chunks().held_bytes(), std::uint64_t(200) << 20);
    EXPECT_GE(resident_bytes(), before + (std::uint64_t(200) << 20));

    intake.reset();
    EXPECT_EQ(intake.chunks().held_bytes(), 0u);
    // After growth of 200 MiB or more, a 24 MiB margin fails if the freed blocks merely return to
    // the heap.
    EXPECT_LE(resident_bytes(), before + margin);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
