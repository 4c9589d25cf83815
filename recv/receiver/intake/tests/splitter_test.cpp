/*
 * Feeds one control stream to the splitter in different pieces and compares the messages that come
 * out with those that went in. The samples are joined into one stream, cut in two or three, and
 * the collector's copies must equal the originals byte for byte, still scrambled. Further tests
 * cover discarding a partial message, the length bound and the size of the buffer. Each tried cut
 * gets a new splitter and collector, so no held bytes pass from one round to the next.
 */
#include "recv/receiver/intake/control_stream_splitter.h"
#include "recv/receiver/intake/tests/message_builder.h"

#include <gtest/gtest.h>

namespace Zurudezave::ZAV::Zivurav {
namespace {

using test::bytes;

struct collected {
    std::vector<bytes> messages;
    control_stream_splitter::message_handler handler()
    {
        // The lambda keeps a pointer to this object, so the collector must outlive the handler. It
        // answers ok each time, which leaves other results to the splitter itself.
        return [this](std::span<std::uint8_t> m) {
            messages.emplace_back(m.begin(), m.end());
            return e_intake_result::ok;
        };
    }
};

// Messages of every shape the splitter meets: header only, short, one larger
// than a header's worth, an empty kind header, and back to back.
std::vector<bytes> sample_messages()
{
    // With the 12-byte header these take 50, 12, 217, 15 and 45 bytes, 339 in all.
    return {
        test::make_message(2, 3, test::pattern(8, 1), test::pattern(30, 2)),
        test::make_message(0, 4, {}, {}),
        test::make_message(1, 3, test::pattern(5, 3), test::pattern(200, 4)),
        test::make_message(2, 1, {}, test::pattern(3, 5)),
        test::make_message(3, 3, test::chunk_kind_header(40, 1), test::pattern(17, 6)),
    };
}

TEST(ControlStreamSplitter, SameMessagesAtEverySplitPoint)
{
    const auto messages = sample_messages();
    const bytes stream = test::concat(messages);
    // Both ends are included: cut 0 makes the first feed empty and cut 339 the second, and an
    // empty feed must change nothing.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        control_stream_splitter splitter;
        collected got;
        // The splitter takes writable bytes, so each round works on a copy and the stream stays
        // intact.
        bytes copy = stream;
        std::span<std::uint8_t> all(copy);
        EXPECT_EQ(splitter.feed(all.first(cut), got.handler()), e_intake_result::ok);
        EXPECT_EQ(splitter.feed(all.subspan(cut), got.handler()), e_intake_result::ok);
        ASSERT_EQ(got.messages, messages) << "cut at " << cut;
        EXPECT_EQ(splitter.partial_size(), 0u);
    }
}

TEST(ControlStreamSplitter, SameMessagesAtEveryPairOfSplitPoints)
{
    const auto messages = sample_messages();
    const bytes stream = test::concat(messages);
    // Steps of 3 for the first cut give 19437 pairs instead of 57970. The second cut starts at the
    // first, so the middle piece may be empty.
    for (std::size_t a = 0; a <= stream.size(); a += 3) {
        for (std::size_t b = a; b <= stream.size(); ++b) {
            control_stream_splitter splitter;
            collected got;
            bytes copy = stream;
            std::span<std::uint8_t> all(copy);
            splitter.feed(all.first(a), got.handler());
            splitter.feed(all.subspan(a, b - a), got.handler());
            splitter.feed(all.subspan(b), got.handler());
            ASSERT_EQ(got.messages, messages) << "cuts at " << a << " and " << b;
        }
    }
}

TEST(ControlStreamSplitter, InterruptionDiscardsThePartialMessage)
{
    const auto messages = sample_messages();
    // Of the 217-byte message, 5 bytes end inside the header, 12 are exactly the header, and 30
    // reach 13 bytes into the payload.
    for (std::size_t held : {std::size_t{5}, std::size_t{12}, std::size_t{30}}) {
        control_stream_splitter splitter;
        collected got;
        bytes first = messages[2];
        splitter.feed(std::span(first).first(held), got.handler());
        EXPECT_EQ(splitter.partial_size(), held);
        splitter.discard();
        EXPECT_EQ(splitter.partial_size(), 0u);
        bytes second = messages[0];
        splitter.feed(second, got.handler());
        // Had the held bytes survived the discard, the new message would be read as their
        // continuation and its lengths taken from the wrong place.
        ASSERT_EQ(got.messages, std::vector<bytes>{messages[0]}) << held;
    }
}

TEST(ControlStreamSplitter, LengthsPastTheBoundFailTheStreamUntilItIsDiscarded)
{
    intake_limits limits;
    limits.max_message_bytes = 1000;
    struct {
        const char* what;
        std::uint32_t kind_header_length, payload_length;
    } cases[] = {
        {"sum wraps in 32 bits", 0xFFFFFFFFu, 2},
        {"both at most", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"one past the bound", 500, 1000 - 12 - 500 + 1},
    };
    // 0xFFFFFFFF + 2 is 1 in 32 bits and would pass a limit of 1000, so the sum needs a wider
    // type. The last case is 12 + 500 + 489 = 1001 bytes.
    for (const auto& c : cases) {
        for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{12}}) {
            control_stream_splitter splitter(limits);
            collected got;
            bytes head(message_header_size);
            write_message_header({0x8003, 2, c.kind_header_length, c.payload_length}, head.data());
            head.resize(64, 0xAB);
            std::span<std::uint8_t> all(head);
            e_intake_result r = splitter.feed(all.first(cut), got.handler());
            // With the cut at 12 the lengths are already complete in the first feed, so the
            // results of both feeds are combined before the check.
            r = worse(r, splitter.feed(all.subspan(cut), got.handler()));
            EXPECT_EQ(r, e_intake_result::failed) << c.what << " cut " << cut;
            EXPECT_TRUE(splitter.broken());
            EXPECT_EQ(splitter.capacity(), 0u);

            bytes good = test::make_message(2, 3, {}, test::pattern(4, 1));
            // A broken stream drops even a well-formed message. The same bytes pass after the
            // discard, and the count of 1 shows that the dropped feed delivered nothing.
            EXPECT_EQ(splitter.feed(good, got.handler()), e_intake_result::dropped);
            splitter.discard();
            EXPECT_EQ(splitter.feed(good, got.handler()), e_intake_result::ok);
            EXPECT_EQ(got.messages.size(), 1u);
        }
    }
    // The largest message the bound allows still passes.
    control_stream_splitter splitter(limits);
    collected got;
    // 12 + 988 bytes is exactly 1000, so the bound itself is allowed.
    bytes largest = test::make_message(1, 3, {}, test::pattern(1000 - 12, 0));
    EXPECT_EQ(splitter.feed(largest, got.handler()), e_intake_result::ok);
    EXPECT_EQ(got.messages.size(), 1u);
}

TEST(ControlStreamSplitter, BufferGrowsWithTheBytesThatArrived)
{
    // A header announcing a large message costs only what was sent of it, and
    // the buffer never passes the message and its padding.
    control_stream_splitter splitter;
    collected got;
    bytes head(message_header_size);
    write_message_header({0x8003, 1, 0, 100u << 20}, head.data());
    splitter.feed(head, got.handler());
    EXPECT_LE(splitter.capacity(), 4096u);

    bytes message = test::make_message(1, 3, {}, test::pattern(100000, 9));
    std::span<std::uint8_t> all(message);
    control_stream_splitter growing;
    // The message has 100012 bytes: 100 pieces of 1000 and a last one of 12. After that piece
    // nothing is held, so the capacity check inside the loop applies only while the message is
    // incomplete.
    for (std::size_t at = 0; at < message.size(); at += 1000) {
        growing.feed(all.subspan(at, std::min<std::size_t>(1000, message.size() - at)), got.handler());
        if (growing.partial_size()) {
            EXPECT_LE(growing.capacity(), message.size() + message_padding);
        }
    }
    // The collector is shared with the first splitter, so a count of 1 also shows that the bare
    // header delivered nothing.
    ASSERT_EQ(got.messages.size(), 1u);
    EXPECT_EQ(got.messages[0], message);
    // The next frame of that size finds its room; a far larger one's goes.
    EXPECT_GE(growing.capacity(), message.size());
    bytes huge = test::make_message(1, 3, {}, test::pattern(9u << 20, 3));
    std::span<std::uint8_t> huge_bytes(huge);
    // The first 100 bytes leave a partial message, so the rest has to join bytes already held.
    growing.feed(huge_bytes.first(100), got.handler());
    growing.feed(huge_bytes.subspan(100), got.handler());
    ASSERT_EQ(got.messages.size(), 2u);
    EXPECT_EQ(growing.capacity(), 0u);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
