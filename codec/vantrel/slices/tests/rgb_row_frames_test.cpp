// RGB frames through the fast encoder, as row frames (the skip syntax) and
// as slice-set frames (the dense syntax: plain, stored, and as differences
// from the stored picture): decoded to BGRA, a smooth picture comes back
// close to its source, alpha from 32-bit pixels as the mode keeps it, 24-bit
// pixels opaque in every alpha mode, and the byte order of the source
// changes nothing in the frame.
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/frame_checks.h"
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
testing::test_picture smooth_picture(color_space space, std::int32_t w, std::int32_t h, int shift = 0)
{
    testing::test_picture p;
    const int bytes = pixel_bytes(space);
    p.stride = w * bytes + 5;
    p.plane0.assign(std::size_t(h) * std::size_t(p.stride), 0);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t* q = p.plane0.data() + std::size_t(y) * std::size_t(p.stride) + std::size_t(x * bytes);
            const int r = 40 + x + y / 2 + shift, g = 60 + x / 2 + y, b = 200 - x / 2 - y - shift;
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

color_space other_order(color_space s)
{
    return s == csRGB24 ? csBGR24 : s == csBGR24 ? csRGB24 : s == csRGB32 ? csBGR32 : csRGB32;
}

// How the frames are coded: row frames; slice-set frames of one picture
// alone; or against a kept reference, the first picture stored, then the
// same picture again (coded as differences that are all zero) and a changed
// one (differences).
enum class e_syntax { rows, plain, reference };

// The pictures of one case go through an encoder of the source's byte order,
// one of the other order and a BGRA decoder, in step.
struct rgb_round_trip {
    color_space space;
    std::uint32_t tag;
    std::uint8_t mode;
    e_syntax syntax;
    std::int32_t w, h;
    codec_context encoder, twin, decoder;
    std::vector<std::uint8_t> frame, twin_frame;

    rgb_round_trip(color_space s, const char* fourcc, e_syntax how, std::int32_t width, std::int32_t height)
        : space(s), tag(make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3])), mode(std::uint8_t(fourcc[3] - '0')),
          syntax(how), w(width), h(height)
    {
        register_slice_encoders();
        register_slice_decoders();
        const std::uint32_t reference = syntax == e_syntax::reference ? reference_mode_tag : 0;
        for (auto [c, order] : {std::pair{&encoder, space}, std::pair{&twin, other_order(space)}}) {
            c->set_fourcc(tag);
            c->set_quality(90);
            EXPECT_EQ(c->setup_encoder(testing::header_of(format_of(order), w, h), true, reference), 0);
            c->parallel_encode = false;
        }
        bitmap_info_header coded = testing::header_of(format_of(space), w, h);
        coded.compression = tag;
        decoder.set_fourcc(tag);
        EXPECT_EQ(decoder.setup_decoder(coded, testing::header_of(format_of(csBGR32), w, h), reference), 0);
        decoder.parallel_decode = false;
        frame.resize(std::size_t(w + 16) * (h + 16) * 8 + 4096);
        twin_frame.resize(frame.size());
    }

    std::int64_t encode(codec_context& c, std::vector<std::uint8_t>& out, const testing::test_picture& p)
    {
        return syntax == e_syntax::rows ? c.encode_row_frame(out, p.planes(), false)
                                        : c.encode_progressive_frame(out, p.planes());
    }

    // Codes the picture of this shift in both byte orders, checks the frame
    // and what it decodes to.
    void check(int shift)
    {
        const testing::test_picture in = smooth_picture(space, w, h, shift);
        const std::int64_t n = encode(encoder, frame, in);
        ASSERT_GT(n, 0);
        const std::int64_t twin_n = encode(twin, twin_frame, smooth_picture(other_order(space), w, h, shift));
        ASSERT_EQ(twin_n, n);
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + n, twin_frame.begin()));
        const std::span<const std::uint8_t> coded(frame.data(), std::size_t(n));
        if (syntax != e_syntax::rows) {
            ASSERT_EQ(testing::check_frame(coded, tag, w, h, false), "");
        }

        const std::int32_t out_stride = 4 * w + 12;
        std::vector<std::uint8_t> out(std::size_t(h) * std::size_t(out_stride), 0x5A);
        const decode_planes planes{out.data(), nullptr, nullptr, out_stride, 0};
        ASSERT_TRUE(syntax == e_syntax::rows ? decoder.decode_row_frame(planes, coded, false) : decoder.decode_frame(planes, coded));
        const bool stream_alpha = mode % 2 == 1, pixel_alpha = pixel_bytes(space) == 4;
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            int worst = 0;
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) {
                    const int decoded = channel(out.data(), out_stride, csBGR32, x, y, c);
                    if (c == 3 && !(stream_alpha && pixel_alpha)) {
                        // Opaque: no alpha in the stream, or none in the pixels.
                        if (stream_alpha) {
                            ASSERT_EQ(decoded, 255) << x << "," << y;
                        }
                        continue;
                    }
                    const int d = channel(in.plane0.data(), in.stride, space, x, y, c) - decoded;
                    sum += double(d) * d;
                    worst = std::max(worst, std::abs(d));
                }
            if (c == 3 && !(stream_alpha && pixel_alpha)) continue;
            const double mse = sum / (double(w) * h);
            const double db = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
            SCOPED_TRACE("channel " + std::to_string(c) + " worst " + std::to_string(worst));
            if (c < 3) EXPECT_GE(db, 40.0);
            else if (mode == 7 || mode == 9) EXPECT_GE(db, 30.0);
            else EXPECT_EQ(worst, 0);  // run-coded alpha is exact
        }
    }
};

TEST(rgb_row_frames, round_trips_through_bgra)
{
    const char* fourccs[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};
    const struct {
        std::int32_t w, h;
    } sizes[] = {{1, 1}, {15, 17}, {47, 35}, {64, 48}};
    const struct {
        const char* name;
        e_syntax syntax;
    } syntaxes[] = {{"row frames", e_syntax::rows}, {"plain", e_syntax::plain}, {"store, unchanged, changed", e_syntax::reference}};
    for (const auto& how : syntaxes)
        for (const color_space space : {csRGB24, csBGR24, csRGB32, csBGR32})
            for (const char* fourcc : fourccs)
                for (const auto size : sizes) {
                    SCOPED_TRACE(std::string(how.name) + ": " + fourcc + " from " + format_of(space).name + " at " +
                                 std::to_string(size.w) + "x" + std::to_string(size.h));
                    rgb_round_trip r(space, fourcc, how.syntax, size.w, size.h);
                    r.check(0);
                    if (how.syntax != e_syntax::reference) continue;
                    r.check(0);
                    EXPECT_EQ(r.frame[0], 90 - 50) << "an unchanged picture is coded as differences";
                    r.check(9);
                    if (::testing::Test::HasFailure()) return;
                }
}

}  // namespace
}  // namespace vantrel
