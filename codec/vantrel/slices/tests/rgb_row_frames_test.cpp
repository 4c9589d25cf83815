// RGB row frames through the fast encoder: decoded to BGRA, a smooth picture
// comes back close to its source, alpha from 32-bit pixels as the mode keeps
// it, 24-bit pixels opaque in every alpha mode, and the byte order of the
// source changes nothing in the frame.
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vantrel {
namespace {

const testing::input_format& format_of(color_space s)
{
    return *std::find_if(testing::input_formats().begin(), testing::input_formats().end(),
                         [&](const testing::input_format& f) { return f.space == s; });
}

int pixel_bytes(color_space s) { return s == csRGB32 || s == csBGR32 ? 4 : 3; }
bool blue_first(color_space s) { return s == csBGR32 || s == csBGR24; }

// Smooth colour gradients, and for 32-bit pixels an alpha of flat runs and
// a ramp; stored in the byte order of `space`.
testing::test_picture smooth_picture(color_space space, std::int32_t w, std::int32_t h)
{
    testing::test_picture p;
    const int bytes = pixel_bytes(space);
    p.stride = w * bytes + 5;
    p.plane0.assign(std::size_t(h) * std::size_t(p.stride), 0);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* q = p.plane0.data() + std::size_t(y) * std::size_t(p.stride) + std::size_t(x * bytes);
            const int r = 40 + x + y / 2, g = 60 + x / 2 + y, b = 200 - x / 2 - y;
            q[0] = std::uint8_t(blue_first(space) ? b : r);
            q[1] = std::uint8_t(g);
            q[2] = std::uint8_t(blue_first(space) ? r : b);
            if (bytes == 4) q[3] = std::uint8_t(x < 8 ? 255 : x < 24 ? 0 : 40 + 2 * x + y);
        }
    return p;
}

// The channel (0 red, 1 green, 2 blue, 3 alpha) of a pixel of a picture in
// `space`.
int channel(const std::uint8_t* pixels, std::int32_t stride, color_space space, std::int32_t x, std::int32_t y, int c)
{
    const std::uint8_t* q = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x * pixel_bytes(space));
    if (c == 3) return q[3];
    if (c == 1) return q[1];
    return q[(c == 0) == blue_first(space) ? 2 : 0];
}

TEST(rgb_row_frames, round_trips_through_bgra)
{
    register_slice_encoders();
    register_slice_decoders();
    const char* fourccs[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};
    const struct {
        std::int32_t w, h;
    } sizes[] = {{1, 1}, {15, 17}, {47, 35}, {64, 48}};
    for (const color_space space : {csRGB24, csBGR24, csRGB32, csBGR32})
        for (const char* fourcc : fourccs)
            for (const auto size : sizes) {
                const std::int32_t w = size.w, h = size.h;
                const std::uint8_t mode = std::uint8_t(fourcc[3] - '0');
                SCOPED_TRACE(std::string(fourcc) + " from " + format_of(space).name + " at " + std::to_string(w) + "x" +
                             std::to_string(h));
                const std::uint32_t tag = make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
                codec_context encoder, decoder;
                encoder.set_fourcc(tag);
                encoder.set_quality(90);
                ASSERT_EQ(encoder.setup_encoder(testing::header_of(format_of(space), w, h), true, 0), 0);
                encoder.parallel_encode = false;
                const testing::test_picture in = smooth_picture(space, w, h);
                std::vector<std::uint8_t> frame(std::size_t(w + 16) * (h + 16) * 8 + 4096);
                const std::int64_t n = encoder.encode_row_frame(frame, in.planes(), false);
                ASSERT_GT(n, 0);

                // The same picture in the other byte order gives the same frame.
                const color_space other = space == csRGB24 ? csBGR24 : space == csBGR24 ? csRGB24 : space == csRGB32 ? csBGR32 : csRGB32;
                codec_context twin;
                twin.set_fourcc(tag);
                twin.set_quality(90);
                ASSERT_EQ(twin.setup_encoder(testing::header_of(format_of(other), w, h), true, 0), 0);
                twin.parallel_encode = false;
                std::vector<std::uint8_t> twin_frame(frame.size());
                const std::int64_t twin_n = twin.encode_row_frame(twin_frame, smooth_picture(other, w, h).planes(), false);
                ASSERT_EQ(twin_n, n);
                EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + n, twin_frame.begin()));

                bitmap_info_header coded = testing::header_of(format_of(space), w, h);
                coded.compression = tag;
                decoder.set_fourcc(tag);
                ASSERT_EQ(decoder.setup_decoder(coded, testing::header_of(format_of(csBGR32), w, h)), 0);
                decoder.parallel_decode = false;
                const std::int32_t out_stride = 4 * w + 12;
                std::vector<std::uint8_t> out(std::size_t(h) * std::size_t(out_stride), 0x5A);
                ASSERT_TRUE(decoder.decode_row_frame(decode_planes{out.data(), nullptr, nullptr, out_stride, 0},
                                                     {frame.data(), std::size_t(n)}));
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    int worst = 0;
                    for (std::int32_t y = 0; y < h; ++y)
                        for (std::int32_t x = 0; x < w; ++x) {
                            const int decoded = channel(out.data(), out_stride, csBGR32, x, y, c);
                            if (c == 3 && (mode % 2 == 0 || pixel_bytes(space) == 3)) {
                                // Opaque: no alpha in the stream, or none in the pixels.
                                if (mode % 2 == 1) {
                                    ASSERT_EQ(decoded, 255) << x << "," << y;
                                }
                                continue;
                            }
                            const int d = channel(in.plane0.data(), in.stride, space, x, y, c) - decoded;
                            sum += double(d) * d;
                            worst = std::max(worst, std::abs(d));
                        }
                    if (c == 3 && (mode % 2 == 0 || pixel_bytes(space) == 3)) continue;
                    const double mse = sum / (double(w) * h);
                    const double db = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
                    SCOPED_TRACE("channel " + std::to_string(c) + " worst " + std::to_string(worst));
                    if (c < 3) EXPECT_GE(db, 40.0);
                    else if (mode == 7 || mode == 9) EXPECT_GE(db, 30.0);
                    else EXPECT_EQ(worst, 0);  // run-coded alpha is exact
                }
            }
}

}  // namespace
}  // namespace vantrel
