// The slice workers code the four slices of a large picture at once: the
// frame is the one the calling thread codes alone, in every reference mode.
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/frame_checks.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Two contexts with equal settings code the same pictures in the same order, one on the workers
// and one on the calling thread. In reference mode a frame can depend on the pictures before it,
// so both must see the whole sequence.
TEST(parallel_encode, workers_give_the_frames_of_the_calling_thread)
{
    register_slice_encoders();
    const auto& formats = testing::input_formats();
    const auto& uyvy = *std::find_if(formats.begin(), formats.end(), [](auto& f) { return f.space == csUYVY; });
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    const std::int32_t w = 1920, h = 1088;
    // Returns void because ASSERT_EQ needs it; a failure there leaves the lambda, not the test.
    auto make = [&](codec_context& c) {
        c.set_fourcc(kvq2);
        c.set_quality(90);
        ASSERT_EQ(c.setup_encoder(testing::header_of(uyvy, w, h), true, reference_mode_tag), 0);
    };
    codec_context parallel, serial;
    make(parallel);
    make(serial);
    ASSERT_TRUE(parallel.parallel_encode) << "a picture this large is coded by the workers";
    // Switched off after the set-up, which is what turned it on for a picture of this size.
    serial.parallel_encode = false;
    std::vector<std::uint8_t> a(std::size_t(w) * h * 4), b(a.size());
    // Seed 1 gives the first picture, 2 a changed one, and the second 2 an unchanged one, so
    // stored, differing and repeated input are all compared.
    for (std::uint32_t seed : {1u, 2u, 2u}) {
        const auto p = testing::make_picture(csUYVY, w, h, seed);
        const std::int64_t n = parallel.encode_progressive_frame(a, p.planes());
        ASSERT_GT(n, 0);
        // Equal lengths are asserted first, since the comparison below reads n bytes of both
        // buffers.
        ASSERT_EQ(serial.encode_progressive_frame(b, p.planes()), n);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin()));
        EXPECT_EQ(testing::check_frame(std::span(a.data(), std::size_t(n)), kvq2, w, h, false), "");
    }
}

TEST(parallel_encode, a_frame_too_large_for_its_output_fails_without_writing_past_it)
{
    // The workers code the slices into their own buffers and copy them into
    // the frame as the slices before them finish: the copies stop at the
    // output's end, and the frame fails as on one thread.
    register_slice_encoders();
    const auto& formats = testing::input_formats();
    const auto& uyvy = *std::find_if(formats.begin(), formats.end(), [](auto& f) { return f.space == csUYVY; });
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    const std::int32_t w = 1920, h = 1088;
    codec_context c;
    c.set_fourcc(kvq2);
    c.set_quality(90);
    // No reference mode here, so the frames coded below do not build on stored pictures.
    ASSERT_EQ(c.setup_encoder(testing::header_of(uyvy, w, h), true, 0), 0);
    ASSERT_TRUE(c.parallel_encode);
    const auto p = testing::make_picture(csUYVY, w, h, 7);
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 4);
    const std::int64_t n = c.encode_progressive_frame(frame, p.planes());
    ASSERT_GT(n, 0);
    // A quarter and a half run out well inside the frame; n - 40 runs out only 40 bytes before its
    // end.
    for (const std::int64_t room : {n / 4, n / 2, n - 40}) {
        SCOPED_TRACE(std::to_string(room) + " bytes of " + std::to_string(n));
        // The buffer is longer than the whole frame while the encoder is given only room bytes of
        // it, so a copy running past room lands in owned memory and shows as a changed 0xcd.
        std::vector<std::uint8_t> small(std::size_t(n) + 4096, 0xcd);
        EXPECT_EQ(c.encode_progressive_frame(std::span(small.data(), std::size_t(room)), p.planes()), 0);
        EXPECT_TRUE(std::all_of(small.begin() + room, small.end(), [](std::uint8_t b) { return b == 0xcd; }));
    }
    // The same context must still code a whole valid frame after three failed ones.
    const std::int64_t again = c.encode_progressive_frame(frame, p.planes());
    ASSERT_GT(again, 0);
    EXPECT_EQ(testing::check_frame(std::span(frame.data(), std::size_t(again)), kvq2, w, h, false), "");
}

TEST(parallel_encode, row_frames_with_skip_runs_on_the_workers_are_those_of_the_calling_thread)
{
    register_slice_encoders();
    const auto& formats = testing::input_formats();
    const auto& uyva = *std::find_if(formats.begin(), formats.end(), [](auto& f) { return f.space == csUYVA; });
    const std::uint32_t kvq3 = make_fourcc('K', 'V', 'Q', '3');
    const std::int32_t w = 1920, h = 1088;
    auto make = [&](codec_context& c) {
        c.set_fourcc(kvq3);
        c.set_quality(90);
        ASSERT_EQ(c.setup_encoder(testing::header_of(uyva, w, h), true, 0), 0);
    };
    codec_context parallel, serial;
    make(parallel);
    make(serial);
    ASSERT_TRUE(parallel.parallel_encode);
    serial.parallel_encode = false;
    // Detail in the upper half, flat colour with changing alpha below it.
    auto p = testing::make_picture(csUYVA, w, h, 4);
    for (std::int32_t y = h / 2; y < h; ++y) {
        // A pixel pair takes 4 bytes, so 4 * (1920 / 2) = 3840 bytes cover the line's pixels, luma
        // and chroma alike.
        std::fill_n(p.plane0.begin() + std::ptrdiff_t(y) * p.stride, 4 * (w / 2), std::uint8_t(128));
        for (std::int32_t x = 0; x < w; ++x)
            p.alpha[std::size_t(y) * std::size_t(p.alpha_stride) + std::size_t(x)] = std::uint8_t(x / 64 % 2 ? 255 : y);
    }
    std::vector<std::uint8_t> a(std::size_t(w) * h * 4), b(a.size());
    const std::int64_t n = parallel.encode_row_frame(a, p.planes(), false);
    ASSERT_GT(n, 0);
    ASSERT_EQ(serial.encode_row_frame(b, p.planes(), false), n);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin()));
}

}  // namespace
}  // namespace vantrel
