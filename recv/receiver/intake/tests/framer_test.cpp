// The receive thread's view of the control stream's message boundaries: it
// must know, after any cut of the stream, whether it stands inside a message
// and how much of it is still to come, or it would read a frame's rest into
// the wrong block.
#include "recv/receiver/intake/control_stream_framer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

std::vector<std::uint8_t> message(std::uint32_t kind_header, std::uint32_t payload)
{
    std::vector<std::uint8_t> m(message_header_size + kind_header + payload, 0xA5);
    write_message_header({0x8003, 0, kind_header, payload}, m.data());
    return m;
}

struct step {
    std::size_t bytes;                // fed next, from where the last step stopped
    std::optional<std::uint64_t> received;  // of the open message afterwards; none: no open message
};

struct framer_case {
    const char* name;
    std::vector<step> steps;
};

// A stream of: 100-byte message, header-only message, 5,000-byte message.
const framer_case cases[] = {
    {"whole_messages_in_one_read", {{100 + 12 + 5000, std::nullopt}}},
    {"header_cut_after_5_bytes", {{105, std::nullopt}, {7, std::nullopt}, {12, 12}, {4988, std::nullopt}}},
    {"header_only_message_between_reads", {{100, std::nullopt}, {12, std::nullopt}, {13, 13}, {4987, std::nullopt}}},
    {"message_cut_mid_body", {{50, 50}, {50, std::nullopt}, {12 + 2000, 2000}, {3000, std::nullopt}}},
};

class framer : public ::testing::TestWithParam<framer_case> {};

}  // namespace

TEST_P(framer, knows_the_open_message_after_every_cut)
{
    std::vector<std::uint8_t> stream = message(50, 38);
    for (const auto& m : {message(0, 0), message(56, 4932)}) stream.insert(stream.end(), m.begin(), m.end());
    control_stream_framer f;
    std::size_t at = 0;
    for (const step& s : GetParam().steps) {
        ASSERT_LE(at + s.bytes, stream.size());
        f.feed({stream.data() + at, s.bytes});
        at += s.bytes;
        const auto open = f.open();
        ASSERT_EQ(open.has_value(), s.received.has_value()) << "after " << at << " bytes";
        if (!open) continue;
        EXPECT_EQ(open->received, *s.received) << "after " << at << " bytes";
        const std::uint64_t length = at <= 100 ? 100 : 5000;
        EXPECT_EQ(open->length, length);
        EXPECT_EQ(open->missing(), length - *s.received);
    }
    EXPECT_EQ(at, stream.size());
}

INSTANTIATE_TEST_SUITE_P(cuts, framer, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(framer_skip, a_message_read_elsewhere_leaves_the_stream_at_the_next_header)
{
    const std::vector<std::uint8_t> big = message(56, 100000), small = message(8, 8);
    control_stream_framer f;
    f.feed({big.data(), 20});
    ASSERT_TRUE(f.open());
    f.skip_message();  // the other 99,992 bytes went into a block of their own
    f.feed({small.data(), 13});
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.open()->length, small.size());
    EXPECT_EQ(f.open()->received, 13u);
}
