// After the load-time set-up the engine the front end finds codes pictures.
#include "codec/vantrel/slices/codec_setup.h"

#include "codec/vantrel/slices/tests/frame_checks.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Drives the engine only through the pointer that registration hands out: context creation, FourCC
// and quality, input format, then two encodes of one picture that differ only in the room offered.
TEST(codec_setup, codes_a_picture_given_through_the_seam_and_refuses_one_without_room)
{
    ASSERT_TRUE(init_intra_codec());
    const auto engine = registered_codec_engine();
    ASSERT_NE(engine, nullptr);
    const auto& formats = testing::input_formats();
    const auto& uyvy = *std::find_if(formats.begin(), formats.end(), [](auto& f) { return f.space == csUYVY; });
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    codec_context* c = engine->create_context();
    ASSERT_NE(c, nullptr);
    engine->set_fourcc(*c, kvq2);
    engine->set_quality(*c, 90);
    // Neither side is a multiple of 16: 33 leaves one column past two macroblocks and 21 leaves
    // five lines past one, so edge handling runs too.
    ASSERT_EQ(engine->set_encode_format(*c, testing::header_of(uyvy, 33, 21), true), 0);
    const auto p = testing::make_picture(csUYVY, 33, 21, 7);
    const source_planes in{p.plane0.data(), nullptr, nullptr, p.stride, 0};
    std::vector<std::uint8_t> out(64 * 1024);
    const std::int64_t n = engine->encode_frame(*c, out, in);
    ASSERT_GT(n, 0);
    EXPECT_EQ(testing::check_frame(std::span(out.data(), std::size_t(n)), kvq2, 33, 21, false), "");
    // The vector still holds 64 KiB, so only the span's length of 16 tells the encoder to give up,
    // which it reports as 0 bytes.
    EXPECT_EQ(engine->encode_frame(*c, std::span(out.data(), 16), in), 0);
    engine->free_encoder(c);
}

}  // namespace
}  // namespace vantrel
