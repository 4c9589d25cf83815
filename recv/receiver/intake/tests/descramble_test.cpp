/*
 * Checks that descrambling gives back the plain message for kinds and versions on both sides of
 * the switch to the keyed scrambler, and which messages it refuses. The builder makes the same
 * message scrambled and plain; the scrambled one is viewed, descrambled in place and compared with
 * the other. The last test covers view_message, which supplies the spans that descrambling works
 * on.
 */
#include "recv/receiver/intake/message_descramble.h"
#include "recv/receiver/intake/tests/message_builder.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Zivurav {
namespace {

using test::bytes;

// Kind-header and payload lengths that are not whole words, so that a region
// split wrongly (one keystream over two regions, or two over one) shows.
const bytes kind_header = test::pattern(13, 0x11);
const bytes payload = test::pattern(45, 0x5A);

TEST(MessageDescramble, EveryKindAndVersionComesBackPlain)
{
    // Video changes scrambler at version 4, audio and metadata at 3, so the versions sit on both
    // sides of each change.
    struct {
        std::uint16_t kind;
        std::uint16_t version;
        const char* rule;
    } cases[] = {
        {0, 1, "video keystream"}, {0, 3, "video keystream up to 3"}, {0, 4, "video keyed"},
        {0, 6, "video keyed"},     {1, 2, "audio keystream"},         {1, 3, "audio keyed"},
        {2, 1, "metadata one keystream"}, {2, 2, "metadata one keystream"}, {2, 3, "metadata keyed twice"},
        {3, 1, "chunk keystream"}, {3, 5, "chunk keystream whatever the version"},
    };
    for (const auto& c : cases) {
        bytes wire = test::make_message(c.kind, c.version, kind_header, payload);
        bytes plain = test::make_message(c.kind, c.version, kind_header, payload, false);
        ASSERT_NE(wire, plain) << c.rule;
        message_view view;
        ASSERT_TRUE(view_message(wire, view));
        ASSERT_TRUE(descramble_message(view, false)) << c.rule;
        EXPECT_EQ(bytes(view.kind_header.begin(), view.kind_header.end()), kind_header) << c.rule;
        EXPECT_EQ(bytes(view.payload.begin(), view.payload.end()), payload) << c.rule;
        EXPECT_FALSE(view.header.scrambled());
        // version() masks bit 15, so this would hold for 0x8004 and 0x0004 alike; the line above
        // checks the bit itself.
        EXPECT_EQ(view.version(), c.version);
        // The bytes no longer claim to be scrambled: a second pass leaves them.
        EXPECT_EQ(wire, plain) << c.rule;
        // true is needed now: with the bit cleared, a video, audio or metadata message would
        // otherwise be dropped.
        ASSERT_TRUE(descramble_message(view, true));
        EXPECT_EQ(wire, plain) << c.rule;
    }
}

TEST(MessageDescramble, VideoAndAudioPayloadsStayAsSent)
{
    for (std::uint16_t kind : {0, 1}) {
        bytes wire = test::make_message(kind, 4, kind_header, payload);
        message_view view;
        ASSERT_TRUE(view_message(wire, view));
        ASSERT_TRUE(descramble_message(view, false));
        EXPECT_EQ(bytes(view.payload.begin(), view.payload.end()), payload);
    }
}

TEST(MessageDescramble, UnscrambledMessagesNeedATransportThatVouchesForThem)
{
    // Kind 3 passes without being vouched for, while the unknown kind 7 is refused even with it.
    struct {
        std::uint16_t kind;
        bool accept_unscrambled;
        bool kept;
    } cases[] = {
        {0, false, false}, {0, true, true}, {1, false, false}, {1, true, true},
        {2, false, false}, {2, true, true}, {3, false, true},  {7, true, false},
    };
    for (const auto& c : cases) {
        bytes wire = test::make_message(c.kind, 4, kind_header, payload, false);
        message_view view;
        ASSERT_TRUE(view_message(wire, view));
        EXPECT_EQ(descramble_message(view, c.accept_unscrambled), c.kept) << c.kind << c.accept_unscrambled;
    }
    bytes unknown = test::make_message(9, 4, kind_header, payload, true);
    message_view view;
    ASSERT_TRUE(view_message(unknown, view));
    EXPECT_FALSE(descramble_message(view, true));
}

TEST(MessageView, LengthsMustAddUpToTheBuffer)
{
    // 12 + 13 + 45 = 70 bytes; 69 and 71 must both be refused.
    bytes wire = test::make_message(0, 4, kind_header, payload);
    message_view view;
    EXPECT_TRUE(view_message(wire, view));
    EXPECT_FALSE(view_message(std::span(wire).first(wire.size() - 1), view));
    wire.push_back(0);
    EXPECT_FALSE(view_message(wire, view));
    bytes wrapping(message_header_size + 2);
    // 0xFFFFFFFF + 3 in 32 bits gives 2, just the 2 bytes that follow the header here; in 64 bits
    // the lengths add up to 4294967298 and do not match.
    write_message_header({0x8004, 0, 0xFFFFFFFFu, 3}, wrapping.data());  // 32-bit sum would be 2
    EXPECT_FALSE(view_message(wrapping, view));
    EXPECT_FALSE(view_message(std::span(wire).first(11), view));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
