// Every row of the encoder's row frames, in every mode and both DC
// precisions, re-written in the ordinary syntax and decoded as such gives
// exactly the pixels of the frame decoded in the skip syntax.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/format_tables.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/frame/slice_coders.h"
#include "codec/vantrel/rewriter/bitstream_rewriter.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Detail, flat macroblocks, macroblocks of flat blocks (DC only or empty)
// and a whole flat row, with opaque and varied alpha. The flat ones are mid
// grey, the value the DC predictors start a row with, so that they are
// skipped even at the start of a row.
testing::test_picture row_picture(color_space space, std::int32_t w, std::int32_t h)
{
    testing::test_picture p = testing::make_picture(space, w, h, 9);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t mx = x / 16, my = y / 16;
            const int kind = my == 1 ? 0 : (mx + my) % 4;
            if (kind > 1) continue;
            std::uint8_t* px = &p.plane0[std::size_t(y) * p.stride + std::size_t(x) * 2];
            // UYVY: chroma at even bytes, luma at odd ones.
            px[0] = 128;
            px[1] = kind == 0 ? 128 : std::uint8_t(40 + 30 * ((x / 8) % 2) + 50 * ((y / 8) % 2));
            if (!p.alpha.empty()) p.alpha[std::size_t(y) * p.alpha_stride + x] = 255;
        }
    return p;
}

TEST(rewritten_rows, decode_to_the_pixels_of_the_skip_syntax)
{
    register_slice_encoders();
    register_slice_decoders();
    const char* fourccs[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};
    // One size past 31 macroblocks a row with a partial right edge, one small.
    const struct {
        std::int32_t w, h;
    } sizes[] = {{600, 40}, {47, 35}};
    std::uint32_t skipped_rows = 0;  // rows that are one run of 31 and more
    for (const char* fourcc : fourccs)
        for (const bool short_dc : {false, true})
            for (const auto size : sizes) {
                const std::uint8_t mode = std::uint8_t(fourcc[3] - '0');
                const bool alpha = mode % 2 == 1;
                const color_space space = alpha ? csUYVA : csUYVY;
                SCOPED_TRACE(std::string(fourcc) + (short_dc ? " whole-sample DC " : " DC in eighths ") +
                             std::to_string(size.w) + "x" + std::to_string(size.h));
                const auto& format =
                    *std::find_if(testing::input_formats().begin(), testing::input_formats().end(),
                                  [&](const testing::input_format& f) { return f.space == space; });
                const std::uint32_t tag = make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
                codec_context encoder, decoder;
                encoder.set_fourcc(tag);
                // With DC switching, quality 88 codes whole-sample DC and 95 eighths.
                encoder.set_quality(short_dc ? 88 : 95);
                bitmap_info_header input = testing::header_of(format, size.w, size.h);
                input.planes = format_dc_switching;
                ASSERT_EQ(encoder.setup_encoder(input, true, 0), 0);
                encoder.parallel_encode = false;
                ASSERT_EQ(encoder.short_dc, short_dc);
                bitmap_info_header coded = testing::header_of(format, size.w, size.h);
                coded.compression = tag;
                decoder.set_fourcc(tag);
                ASSERT_EQ(decoder.setup_decoder(coded, testing::header_of(format, size.w, size.h)), 0);
                decoder.parallel_decode = false;

                const testing::test_picture in = row_picture(space, size.w, size.h);
                std::vector<std::uint8_t> frame(std::size_t(size.w + 16) * (size.h + 16) * 8 + 4096);
                const std::int64_t n = encoder.encode_row_frame(frame, in.planes(), false);
                ASSERT_GT(n, 0);
                frame.resize(std::size_t(n));
                testing::test_picture skip_out = testing::make_picture(space, size.w, size.h, 1);
                testing::test_picture plain_out = skip_out;
                const auto planes_of = [](testing::test_picture& p) {
                    return decode_planes{p.plane0.data(), nullptr, p.alpha.empty() ? nullptr : p.alpha.data(),
                                         p.stride, p.alpha_stride};
                };
                ASSERT_TRUE(decoder.decode_row_frame(planes_of(skip_out), frame, false));

                // The same rows in the ordinary syntax, each through the
                // row kernel as a slice row of the same width.
                const decode_planes out = planes_of(plain_out);
                kernel_context k;
                fill_kernel_context(k, decoder, false, {}, nullptr, 0);
                k.bt709 = decoder.bt709();
                k.dc_precision = short_dc ? 3 : 0;
                k.mb_skip_syntax = 0;
                k.layout = layout_uyvy;
                k.stride0 = out.stride0;
                k.alpha_stride = out.alpha_stride;
                const std::uint32_t mbs = std::uint32_t(size.w + 15) / 16;
                std::size_t pos = row_frame_header_bytes;
                for (std::int32_t r = 0; r < (size.h + 15) / 16; ++r) {
                    SCOPED_TRACE("row " + std::to_string(r));
                    ASSERT_LE(pos + 3, frame.size());
                    const std::uint32_t length = frame[pos] | frame[pos + 1] << 8 | std::uint32_t(frame[pos + 2]) << 16;
                    ASSERT_LE(pos + length, frame.size());
                    std::vector<std::uint8_t> plain(std::size_t(mbs) * 1200 + 64);
                    rewrite_row_job job;
                    job.input = frame.data() + pos;
                    job.input_bytes = length;
                    job.input_bit = 24;
                    job.mb_count = mbs;
                    job.output = plain.data();
                    job.output_bytes = std::uint32_t(plain.size());
                    job.mode = mode;
                    bitstream_rewriter(job);
                    ASSERT_EQ(job.error, e_rewrite_error::none);
                    ASSERT_EQ(job.mb_count, 0u);
                    EXPECT_EQ(job.run_overrun, 0);
                    EXPECT_LE(job.input_bit, length * 8);
                    EXPECT_GT(job.input_bit + 8, length * 8) << "the row's length is its bits rounded up";
                    if (length <= 5 && mbs > 31) ++skipped_rows;  // the length field and two skip codes
                    k.stream = plain.data();
                    k.stream_bytes = (job.output_bit + 7) / 8;
                    k.bit_position = 0;
                    k.plane0 = out.plane0 + std::int64_t(16) * r * out.stride0;
                    k.alpha_plane = out.alpha ? out.alpha + std::int64_t(16) * r * out.alpha_stride : nullptr;
                    k.mb_width_left = std::int16_t(size.w);
                    k.mb_rows = std::int16_t(std::min(16, size.h - 16 * r));
                    slice_coders().decode_macroblock_row(k);
                    ASSERT_EQ(k.status, 0);
                    EXPECT_EQ(k.bit_position, job.output_bit);
                    pos += length;
                }
                EXPECT_EQ(plain_out.plane0, skip_out.plane0);
                EXPECT_EQ(plain_out.alpha, skip_out.alpha);
            }
    EXPECT_GT(skipped_rows, 0u);
}

}  // namespace
}  // namespace vantrel
