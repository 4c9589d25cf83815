// The RGB outputs beside an independent conversion: libswscale turning our
// UYVY, NV12 or NV24 decode of the same frame into BGRA with the same
// matrix (video range in, full range out, chroma by nearest sample) lands
// within 5 levels of our BGRA decode in every channel. The 8-bit decodes
// drop the 11-bit samples' eighths (up to 7/8 of a level low in Y, Cb and
// Cr alike), which the RGB writers keep, and the fixed-point matrix gives
// mid grey 131 where the textbook gives 130: together up to 5 levels in B
// under BT.709, where its gain is largest.
#include "codec/vantrel/frame/format_tables.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {
namespace {

bitmap_info_header header(std::int32_t w, std::int32_t h, std::uint32_t compression, std::uint16_t bits,
                          std::uint16_t planes = 0)
{
    bitmap_info_header b;
    b.width = w;
    b.height = h;
    b.compression = compression;
    b.bit_count = bits;
    b.planes = planes;
    return b;
}

TEST(rgb_against_swscale, every_channel_within_five_levels_in_both_matrices)
{
    register_slice_encoders();
    register_slice_decoders();
    const std::int32_t w = 64, h = 48;
    struct mode {
        const char* fourcc;
        std::uint32_t yuv;
        std::uint16_t bits;
        AVPixelFormat av;
    } modes[] = {{"KVQ0", make_fourcc('N', 'V', '1', '2'), 12, AV_PIX_FMT_NV12},
                 {"KVQ2", make_fourcc('U', 'Y', 'V', 'Y'), 16, AV_PIX_FMT_UYVY422},
                 {"KVQ4", make_fourcc('N', 'V', '2', '4'), 24, AV_PIX_FMT_NV24}};
    const testing::test_picture src = testing::make_picture(csBGR32, w, h, 4);
    for (const mode& m : modes)
        for (const bool bt709 : {false, true}) {
            SCOPED_TRACE(std::string(m.fourcc) + (bt709 ? " BT.709" : " BT.601"));
            const std::uint32_t fourcc = make_fourcc(m.fourcc[0], m.fourcc[1], m.fourcc[2], m.fourcc[3]);
            codec_context e;
            e.set_fourcc(fourcc);
            e.set_quality(90);
            ASSERT_EQ(e.setup_encoder(header(w, h, make_fourcc('B', 'G', 'R', 'A'), 32), true, 0), 0);
            e.parallel_encode = false;
            std::vector<std::uint8_t> frame(std::size_t(w) * h * 8 + 4096);
            const std::int64_t n = e.encode_progressive_frame(frame, src.planes());
            ASSERT_GT(n, 0);
            frame.resize(std::size_t(n));
            const std::uint16_t flags = bt709 ? format_force_bt709 : format_keep_bt601;
            auto decode = [&](std::uint32_t compression, std::uint16_t bits, const decode_planes& out) {
                codec_context d;
                d.set_fourcc(fourcc);
                EXPECT_EQ(d.setup_decoder(header(w, h, fourcc, 32, flags), header(w, h, compression, bits)), 0);
                d.parallel_decode = false;
                return d.decode_frame(out, frame);
            };
            std::vector<std::uint8_t> ours(std::size_t(w) * h * 4);
            ASSERT_TRUE(decode(make_fourcc('B', 'G', 'R', 'A'), 32, {ours.data(), nullptr, nullptr, 4 * w, 0}));
            const bool packed = m.av == AV_PIX_FMT_UYVY422;
            const int chroma_lines = m.av == AV_PIX_FMT_NV12 ? h / 2 : h;
            const int chroma_stride = m.av == AV_PIX_FMT_NV24 ? 2 * w : w;
            std::vector<std::uint8_t> y(std::size_t(packed ? 2 * w : w) * h), c(std::size_t(chroma_stride) * chroma_lines);
            ASSERT_TRUE(decode(m.yuv, m.bits, {y.data(), packed ? nullptr : c.data(), nullptr, packed ? 2 * w : w, 0}));

            SwsContext* s = sws_getContext(w, h, m.av, w, h, AV_PIX_FMT_BGRA,
                                           SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
            ASSERT_NE(s, nullptr);
            const int* coefficients = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            sws_setColorspaceDetails(s, coefficients, 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            std::vector<std::uint8_t> theirs(ours.size());
            const std::uint8_t* in[4] = {y.data(), packed ? nullptr : c.data(), nullptr, nullptr};
            const int in_strides[4] = {packed ? 2 * w : w, packed ? 0 : chroma_stride, 0, 0};
            std::uint8_t* out[4] = {theirs.data(), nullptr, nullptr, nullptr};
            const int out_strides[4] = {4 * w, 0, 0, 0};
            sws_scale(s, in, in_strides, 0, h, out, out_strides);
            sws_freeContext(s);
            int worst = 0;
            for (std::size_t i = 0; i < ours.size(); ++i)
                if (i % 4 != 3) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
            EXPECT_LE(worst, 5);
        }
}

}  // namespace
}  // namespace vantrel
