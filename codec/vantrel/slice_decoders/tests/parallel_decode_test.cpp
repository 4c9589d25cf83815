// The coding thread and the slice workers decode the four slices of a
// picture at once, row by row, into one picture: the bytes are those the
// calling thread writes alone, on the kernel path and, in reference mode
// (difference pictures included), on the portable one; for field pairs, the
// right-edge column, bottom rows and CbCr lines past a field's plane, and
// for row frames.
#include "codec/vantrel/frame/parallel_switch.h"
#include "codec/vantrel/frame/tests/named_switch.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <fcntl.h>
#include <semaphore.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace vantrel {
namespace {

const testing::input_format& format_of(color_space space)
{
    const auto& formats = testing::input_formats();
    return *std::find_if(formats.begin(), formats.end(), [&](auto& f) { return f.space == space; });
}

struct decode_case {
    const char* name;
    std::int32_t width, height;
    color_space space;
    bool fields;
};

// 1080p has 67 full rows and a half row, so the slices differ by one row;
// the fields of 486 lines have 15 rows and 3 lines each; 1000 x 75 adds the right-edge column to slice 3 and a partial row to
// slice 0; 12 x 40 is the edge column alone; the 4:2:0 field pair of 38
// lines has a CbCr line past the second field's plane; the RGB pictures have
// 3 and 4 bytes a pixel, an odd right edge and fields.
const decode_case cases[] = {
    {"1080p UYVY", 1920, 1080, csUYVY, false},
    {"2160p UYVY", 3840, 2160, csUYVY, false},
    {"486-line field pair NV12", 720, 486, csNV12, true},
    {"edge column and bottom row NV12", 1000, 75, csNV12, false},
    {"edge column only P216", 12, 40, csP216, false},
    {"field pair of 38 lines NV12", 70, 38, csNV12, true},
    {"1080p BGRA", 1920, 1080, csBGR32, false},
    {"edge column field pair RGB24", 1001, 74, csRGB24, true},
};

#if defined(__SANITIZE_THREAD__)
constexpr bool race_detector = true;
#else
constexpr bool race_detector = false;
#endif

class parallel_decode_of : public ::testing::TestWithParam<decode_case> {};

TEST_P(parallel_decode_of, workers_give_the_pictures_of_the_calling_thread)
{
    register_slice_encoders();
    register_slice_decoders();
    testing::named_switch on(testing::switch_kind::decode);
    ASSERT_TRUE(on.ok());
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    const decode_case& dc = GetParam();
    {
        for (const bool reference : {false, true}) {
            SCOPED_TRACE(reference ? "reference" : "plain");
            // Reference mode decodes each slice in one step, as at 1080p; at
            // 2160p the race detector would spend a minute and more on the
            // portable decoder for no new hand-over.
            if (race_detector && reference && std::int64_t(dc.width) * dc.height > 4'000'000) continue;
            const auto& format = format_of(dc.space);
            const std::int32_t w = dc.width, h = dc.height;
            const std::uint32_t tag = reference ? reference_mode_tag : 0;
            codec_context encoder, parallel, serial;
            encoder.set_fourcc(kvq2);
            encoder.set_quality(90);
            ASSERT_EQ(encoder.setup_encoder(testing::header_of(format, w, h), !dc.fields, tag), 0);
            bitmap_info_header coded = testing::header_of(format, w, h);
            coded.compression = kvq2;
            for (codec_context* c : {&parallel, &serial}) {
                c->set_fourcc(kvq2);
                ASSERT_EQ(c->setup_decoder(coded, testing::header_of(format, w, h), tag), 0);
            }
            ASSERT_TRUE(parallel.parallel_decode && parallel.workers_ready());
            serial.parallel_decode = false;
            std::vector<std::uint8_t> frame(std::size_t(w + 16) * (h + 16) * 8 + 4096);
            // Both start from the same bytes, so that a byte one of them
            // leaves alone shows too.
            testing::test_picture a = testing::make_picture(dc.space, w, h, 9), b = a;
            const decode_planes pa{a.plane0.data(), a.plane1.empty() ? nullptr : a.plane1.data(), nullptr, a.stride, 0};
            const decode_planes pb{b.plane0.data(), b.plane1.empty() ? nullptr : b.plane1.data(), nullptr, b.stride, 0};
            // In reference mode the second picture, a little changed from the
            // first, is a difference picture.
            testing::test_picture p = testing::make_picture(dc.space, w, h, 1);
            for (int picture = 0; picture < (reference ? 2 : 1); ++picture) {
                if (picture == 1)
                    for (std::size_t i = 0; i < p.plane0.size(); i += 7) p.plane0[i] = std::uint8_t(p.plane0[i] ^ 3);
                const std::int64_t n = dc.fields ? encoder.encode_interlaced_frame(frame, p.planes())
                                                 : encoder.encode_progressive_frame(frame, p.planes());
                ASSERT_GT(n, 0);
                if (reference && picture == 1) {
                    EXPECT_LT(frame[0], 50) << "a difference picture";
                }
                const std::span<const std::uint8_t> coded_frame(frame.data(), std::size_t(n));
                ASSERT_TRUE(parallel.decode_frame(pa, coded_frame));
                ASSERT_TRUE(serial.decode_frame(pb, coded_frame));
                EXPECT_TRUE(a.plane0 == b.plane0);
                EXPECT_TRUE(a.plane1 == b.plane1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(cases, parallel_decode_of, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<decode_case>& i) {
                             std::string name = i.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(parallel_decode, row_frames_on_the_workers_are_those_of_the_calling_thread)
{
    register_slice_encoders();
    register_slice_decoders();
    testing::named_switch on(testing::switch_kind::decode);
    ASSERT_TRUE(on.ok());
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    const std::int32_t w = 1000, h = 75;
    const auto& format = format_of(csUYVY);
    codec_context encoder, parallel, serial;
    encoder.set_fourcc(kvq2);
    ASSERT_EQ(encoder.setup_encoder(testing::header_of(format, w, h), true), 0);
    encoder.parallel_encode = false;
    bitmap_info_header coded = testing::header_of(format, w, h);
    coded.compression = kvq2;
    for (codec_context* c : {&parallel, &serial}) {
        c->set_fourcc(kvq2);
        ASSERT_EQ(c->setup_decoder(coded, testing::header_of(format, w, h)), 0);
    }
    ASSERT_TRUE(parallel.workers_ready());
    serial.parallel_decode = false;
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 8 + 4096);
    const auto p = testing::make_picture(csUYVY, w, h, 3);
    const std::int64_t n = encoder.encode_row_frame(frame, p.planes(), false);
    ASSERT_GT(n, 0);
    testing::test_picture a = testing::make_picture(csUYVY, w, h, 9), b = a;
    const std::span<const std::uint8_t> coded_frame(frame.data(), std::size_t(n));
    ASSERT_TRUE(parallel.decode_row_frame({a.plane0.data(), nullptr, nullptr, a.stride, 0}, coded_frame, false));
    ASSERT_TRUE(serial.decode_row_frame({b.plane0.data(), nullptr, nullptr, b.stride, 0}, coded_frame, false));
    EXPECT_TRUE(a.plane0 == b.plane0);
}

}  // namespace
}  // namespace vantrel
