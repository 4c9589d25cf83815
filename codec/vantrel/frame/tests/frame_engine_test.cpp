#include "codec/vantrel/frame/frame_engine.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/tests/fake_slice_coders.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Each header asks for BT.709 through the planes field, so the matrix does not depend on the
// picture size.
bitmap_info_header header(std::int32_t w, std::int32_t h, std::uint32_t compression, int bits)
{
    bitmap_info_header p;
    p.width = w;
    p.height = h;
    p.compression = compression;
    p.bit_count = std::uint16_t(bits);
    p.planes = format_force_bt709;
    return p;
}

TEST(FrameEngine, EncodesAndDecodesThroughTheSeam)
{
    testing::registry_sandbox();
    // Must outlive the engine calls below, as its destructor puts the real slice coders back.
    testing::fake_coders_guard fakes;
    const auto engine = make_frame_engine();
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    const auto uyvy = header(64, 32, make_fourcc('U', 'Y', 'V', 'Y'), 16);

    codec_context* enc = engine->create_context();
    ASSERT_NE(enc, nullptr);
    engine->set_fourcc(*enc, kvq2);
    engine->set_quality(*enc, 80);
    ASSERT_EQ(engine->set_encode_format(*enc, uyvy, true), 0);
    engine->set_frame_byte_target(*enc, std::int64_t(1) << 40);  // kept within 32 bits
    // 2^40 does not fit the 32-bit rate state, so the target and the first upper bound both stop
    // at INT32_MAX.
    EXPECT_EQ(enc->rate.target, INT32_MAX);
    EXPECT_EQ(enc->rate.upper[0], INT32_MAX);
    engine->set_frame_byte_target(*enc, 0);  // fixed quality from here
    std::vector<std::uint8_t> pixels(128 * 32, 3), out(512);
    const source_planes in{pixels.data(), nullptr, nullptr, 128, 0};
    const auto n = engine->encode_frame(*enc, out, in);
    ASSERT_GT(n, 0);
    // A whole picture carries its quality unchanged in byte 0, and the 24-bit field after it says
    // where the last field starts, right behind the 4-byte header.
    EXPECT_EQ(out[0], 80);
    EXPECT_EQ(load_u24(&out[1]), 4u);

    codec_context* dec = engine->create_context();
    engine->set_fourcc(*dec, kvq2);
    ASSERT_EQ(engine->set_decode_format(*dec, header(64, 32, kvq2, 16), uyvy), 0);
    std::vector<std::uint8_t> picture(128 * 32);
    const picture_planes planes{picture.data(), nullptr, nullptr, 128, 0};
    EXPECT_TRUE(engine->decode_fields(*dec, planes, std::span(out).first(std::size_t(n))));
    // One call per slice. The counter is not reset in between, so the second decode brings it to
    // 8.
    EXPECT_EQ(testing::decode_calls, 4);
    EXPECT_EQ(testing::decoded[0][0].first, 0x40);
    EXPECT_TRUE(engine->decode_frame(*dec, planes, std::span(out).first(std::size_t(n))));
    EXPECT_EQ(testing::decode_calls, 8);
    // The stand-in slices are no macroblock data: validation refuses them.
    EXPECT_FALSE(engine->validate_frame(*dec, std::span(out).first(std::size_t(n))));

    // One field of a pair: the second is a frame of its own with the field offset 4.
    codec_context* pair = engine->create_context();
    engine->set_fourcc(*pair, kvq2);
    ASSERT_EQ(engine->set_encode_format(*pair, header(64, 64, make_fourcc('U', 'Y', 'V', 'Y'), 16), false), 0);
    ASSERT_GT(engine->encode_field_pair(*pair, out, in, true), 0);
    EXPECT_EQ(load_u24(&out[1]), 4u);
    EXPECT_GT(engine->encode_field(*pair, out, {pixels.data(), nullptr, nullptr, 64, 0}), 0);
    EXPECT_NE(load_u24(&out[1]), 4u);  // both fields
    const auto rows = engine->encode_frame_v4(*enc, out, in, false);
    ASSERT_GT(rows, 0);
    EXPECT_EQ(out[0], 180);  // 100 + quality

    // The fourth and fifth arguments match the size in macroblocks: 64 / 16 = 4 and 32 / 16 = 2.
    mpeg2_context* mpeg2 = engine->create_mpeg2_context(64, 32, 1, 4, 2, 1);
    ASSERT_NE(mpeg2, nullptr);
    engine->free_mpeg2_context(mpeg2);
    // Sizes beyond the limits give null and no context, so there is nothing to free for these two
    // calls.
    EXPECT_EQ(engine->create_mpeg2_context(4096, 32, 1, 4, 2, 1), nullptr);
    EXPECT_EQ(engine->create_mpeg2_context(64, 2816, 1, 4, 2, 1), nullptr);  // 176 macroblock rows
    engine->free_encoder(pair);
    engine->free_encoder(enc);
    engine->free_decoder(dec);
    engine->free_decoder(nullptr);
}

// Fields are height / 2 lines each: a pair of an odd frame height would lose
// its last line, so the entry refuses it; whole frames of that height and
// pairs of even heights set up.
TEST(FrameEngine, RefusesFieldPairsOfAnOddFrameHeight)
{
    testing::registry_sandbox();
    testing::fake_coders_guard fakes;
    const auto engine = make_frame_engine();
    struct setup {
        std::int32_t height;
        bool whole_frame;
        // For 35 lines as a pair each field would get 17, and 2 x 17 = 34 drops one. For 1 line
        // each field would be empty. 34 splits evenly, and a whole frame of 35 needs no split.
        int result;
    } const cases[] = {{35, false, -2}, {1, false, -2}, {1081, false, -2},
                       {35, true, 0},   {34, false, 0}, {2, false, 0}};
    for (const setup& t : cases) {
        SCOPED_TRACE(std::to_string(t.height) + (t.whole_frame ? " whole" : " pair"));
        codec_context* c = engine->create_context();
        ASSERT_NE(c, nullptr);
        engine->set_fourcc(*c, make_fourcc('K', 'V', 'Q', '2'));
        // EXPECT lets the loop carry on after a wrong result, so the context is still freed at the
        // end.
        EXPECT_EQ(engine->set_encode_format(*c, header(48, t.height, make_fourcc('U', 'Y', 'V', 'Y'), 16), t.whole_frame),
                  t.result);
        // A refused context codes nothing.
        std::vector<std::uint8_t> pixels(std::size_t(96) * std::size_t(t.height), 128), out(65536);
        const source_planes in{pixels.data(), nullptr, nullptr, 96, 0};
        // The encode call follows the way the format was set, whole frame or fields, and a refused
        // set-up must make either of them return no bytes.
        const auto n = t.whole_frame ? engine->encode_frame(*c, out, in) : engine->encode_field(*c, out, in);
        EXPECT_EQ(n > 0, t.result == 0);
        engine->free_encoder(c);
    }
}

}  // namespace
}  // namespace vantrel
