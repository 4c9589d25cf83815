// The slice workers decode the four slices of a large picture at once into
// one picture: the pixels are those the calling thread decodes alone, on the
// kernel path and, in reference mode, on the portable one.
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantrel {
namespace {

TEST(parallel_decode, workers_give_the_pictures_of_the_calling_thread)
{
    register_slice_encoders();
    register_slice_decoders();
    const auto& formats = testing::input_formats();
    const auto& uyvy = *std::find_if(formats.begin(), formats.end(), [](auto& f) { return f.space == csUYVY; });
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    const std::int32_t w = 1920, h = 1088;
    for (const bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference" : "plain");
        const std::uint32_t tag = reference ? reference_mode_tag : 0;
        codec_context encoder, parallel, serial;
        encoder.set_fourcc(kvq2);
        encoder.set_quality(90);
        ASSERT_EQ(encoder.setup_encoder(testing::header_of(uyvy, w, h), true, tag), 0);
        bitmap_info_header coded = testing::header_of(uyvy, w, h);
        coded.compression = kvq2;
        for (codec_context* c : {&parallel, &serial}) {
            c->set_fourcc(kvq2);
            ASSERT_EQ(c->setup_decoder(coded, testing::header_of(uyvy, w, h), tag), 0);
        }
        ASSERT_TRUE(parallel.parallel_decode) << "a picture this large is decoded by the workers";
        serial.parallel_decode = false;
        std::vector<std::uint8_t> frame(std::size_t(w) * h * 4);
        std::vector<std::uint8_t> a(std::size_t(w) * 2 * h), b(a.size());
        for (std::uint32_t seed : {1u, 2u}) {
            const auto p = testing::make_picture(csUYVY, w, h, seed);
            const std::int64_t n = encoder.encode_progressive_frame(frame, p.planes());
            ASSERT_GT(n, 0);
            const std::span<const std::uint8_t> coded_frame(frame.data(), std::size_t(n));
            ASSERT_TRUE(parallel.decode_frame({a.data(), nullptr, nullptr, w * 2, 0}, coded_frame));
            ASSERT_TRUE(serial.decode_frame({b.data(), nullptr, nullptr, w * 2, 0}, coded_frame));
            EXPECT_TRUE(a == b);
        }
    }
}

}  // namespace
}  // namespace vantrel
