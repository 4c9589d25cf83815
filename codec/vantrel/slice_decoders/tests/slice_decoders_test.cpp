// The kernel-path decode slice coders over frames of our encoder: every
// FourCC into every YCbCr layout, with and without alpha planes, in both
// reference modes, at sizes that give every bottom row and edge column a
// turn, as frames and as field pairs. Flat colours come back exactly; every
// picture stays within its PSNR bounds of the source; no byte outside the
// picture (and the whole pixel pairs of its last column) changes; damaged
// frames fail and the next frame decodes as before.
#include "codec/codecs/vantrel/decompress.h"
#include "codec/codecs/video/video_codec_factory.h"
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slice_decoders/output_form.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using testing::test_picture;

struct stream {
    const char* name;
    std::uint32_t fourcc;
    bool alpha;
    bool runs;  // run-coded alpha: lossless
};
const stream streams[] = {
    {"KVQ0", make_fourcc('K', 'V', 'Q', '0'), false, false}, {"KVQ1", make_fourcc('K', 'V', 'Q', '1'), true, true},
    {"KVQ2", make_fourcc('K', 'V', 'Q', '2'), false, false}, {"KVQ3", make_fourcc('K', 'V', 'Q', '3'), true, true},
    {"KVQ4", make_fourcc('K', 'V', 'Q', '4'), false, false}, {"KVQ5", make_fourcc('K', 'V', 'Q', '5'), true, true},
    {"KVQ7", make_fourcc('K', 'V', 'Q', '7'), true, false},  {"KVQ9", make_fourcc('K', 'V', 'Q', '9'), true, false},
};

struct output {
    const char* name;
    std::uint32_t compression;
    std::uint16_t bit_count;
    pixel_layout layout;
    bool alpha_plane;
};
const output outputs[] = {
    {"UYVY", make_fourcc('U', 'Y', 'V', 'Y'), 16, layout_uyvy, false},
    {"UYVA", make_fourcc('U', 'Y', 'V', 'A'), 24, layout_uyvy, true},
    {"YUY2", make_fourcc('Y', 'U', 'Y', '2'), 16, layout_yuy2, false},
    {"NV12", make_fourcc('N', 'V', '1', '2'), 12, layout_nv12, false},
    {"NV12+alpha", make_fourcc('N', 'V', '1', '2'), 12, layout_nv12, true},
    {"NV16", make_fourcc('N', 'V', '1', '6'), 16, layout_nv16, false},
    {"NV24", make_fourcc('N', 'V', '2', '4'), 24, layout_nv24, false},
    {"P216", make_fourcc('P', '2', '1', '6'), 32, layout_p216, false},
    {"PA16", make_fourcc('P', 'A', '1', '6'), 48, layout_p216, true},
    // The two-plane YA outputs are written as the NV layouts of their chroma.
    {"YA20", make_fourcc('Y', 'A', '2', '0'), 20, layout_nv12, true},
    {"YA44", make_fourcc('Y', 'A', '4', '4'), 48, layout_nv24, false},
};

output_form form_of(pixel_layout l)
{
    switch (l) {
    case layout_uyvy: return {l, 2, false, 0, 0, 0, 1};
    case layout_yuy2: return {l, 2, false, 0, 0, 0, 1};
    case layout_nv12: return {l, 1, true, 1, 8, 1, 1};
    case layout_nv16: return {l, 1, true, 1, 16, 1, 1};
    case layout_nv24: return {l, 1, true, 2, 16, 2, 1};
    default: return {layout_p216, 2, true, 1, 16, 2, 2};
    }
}

constexpr std::uint8_t guard = 0xA5;

// A decoded picture in its planes, each with room around the picture's
// bytes: stride past the line and lines below, all filled with `guard`.
struct picture {
    output_form f;
    std::int32_t w, h;
    std::int32_t stride, alpha_stride;
    std::vector<std::uint8_t> plane0, plane1, alpha;

    picture(const output& o, std::int32_t width, std::int32_t height)
        : f(form_of(o.layout)), w(width), h(height)
    {
        stride = std::int32_t(f.plane0_line_bytes(w)) + 7;
        plane0.assign(std::size_t(stride) * (h + 2), guard);
        if (f.has_plane1) plane1.assign(std::size_t(stride) * f.plane1_stride_factor * (h + 2), guard);
        alpha_stride = w * f.alpha_bytes + 5;
        if (o.alpha_plane) alpha.assign(std::size_t(alpha_stride) * (h + 2), guard);
    }
    decode_planes planes()
    {
        return {plane0.data(), plane1.empty() ? nullptr : plane1.data(), alpha.empty() ? nullptr : alpha.data(),
                stride, alpha_stride};
    }
    std::int32_t plane1_lines() const { return f.layout == layout_nv12 ? (h + 1) / 2 : h; }

    // Bytes outside the picture that changed.
    int touched_outside() const
    {
        int n = 0;
        auto scan = [&](const std::vector<std::uint8_t>& v, std::int64_t line_stride, std::int64_t line_bytes,
                        std::int32_t lines) {
            for (std::size_t i = 0; i < v.size(); ++i) {
                const std::int64_t y = std::int64_t(i) / line_stride, x = std::int64_t(i) % line_stride;
                if ((y >= lines || x >= line_bytes) && v[i] != guard) ++n;
            }
        };
        scan(plane0, stride, f.plane0_line_bytes(w), h);
        if (!plane1.empty()) scan(plane1, std::int64_t(stride) * f.plane1_stride_factor, f.plane1_line_bytes(w), plane1_lines());
        if (!alpha.empty()) scan(alpha, alpha_stride, std::int64_t(w) * f.alpha_bytes, h);
        return n;
    }

    static int word8(const std::uint8_t* p)
    {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return std::min(255, (v + 128) >> 8);
    }
    // Y, Cb, Cr, A of pixel (x, y), 8-bit; A is 255 without an alpha plane.
    std::array<int, 4> at(std::int32_t x, std::int32_t y) const
    {
        const std::uint8_t* l = plane0.data() + std::size_t(y) * stride;
        const std::int64_t s1 = std::int64_t(stride) * f.plane1_stride_factor;
        std::array<int, 4> p{0, 0, 0, 255};
        switch (f.layout) {
        case layout_uyvy: {
            const std::uint8_t* m = l + (x / 2) * 4;
            p = {m[1 + 2 * (x % 2)], m[0], m[2], 255};
            break;
        }
        case layout_yuy2: {
            const std::uint8_t* m = l + (x / 2) * 4;
            p = {m[2 * (x % 2)], m[1], m[3], 255};
            break;
        }
        case layout_p216: {
            const std::uint8_t* c = plane1.data() + y * s1 + (x / 2) * 4;
            p = {word8(l + 2 * x), word8(c), word8(c + 2), 255};
            break;
        }
        default: {
            const std::uint8_t* c = f.layout == layout_nv24   ? plane1.data() + y * s1 + 2 * x
                                    : f.layout == layout_nv12 ? plane1.data() + (y / 2) * s1 + (x / 2) * 2
                                                              : plane1.data() + y * s1 + (x / 2) * 2;
            p = {l[x], c[0], c[1], 255};
        }
        }
        if (!alpha.empty()) {
            const std::uint8_t* a = alpha.data() + std::size_t(y) * alpha_stride + std::size_t(x) * f.alpha_bytes;
            p[3] = f.alpha_bytes == 2 ? word8(a) : a[0];
        }
        return p;
    }
};

// An AYUV source (alpha, Y, Cb, Cr per pixel): gradients across the
// picture with a little noise, so that every block has detail.
test_picture ayuv_source(std::int32_t w, std::int32_t h, std::uint32_t seed)
{
    test_picture p = testing::make_picture(csAYUV, w, h, seed);
    std::uint32_t n = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < p.plane0.size(); ++i) {
        n = n * 1664525u + 1013904223u;
        const std::int64_t x = std::int64_t(i % std::size_t(p.stride)) / 4, y = std::int64_t(i / std::size_t(p.stride));
        const int c = int(i % 4), noise = int(n >> 28);
        const std::int64_t v = c == 0 ? 40 + 180 * (x + y) / (w + h)
                               : c == 1 ? 30 + 190 * (2 * x + y) / (2 * w + h)
                               : c == 2 ? 60 + 130 * x / w
                                        : 200 - 130 * y / (h + 64);
        p.plane0[i] = std::uint8_t(v + noise);
    }
    return p;
}
test_picture flat_source(std::int32_t w, std::int32_t h, std::array<std::uint8_t, 4> ayuv)
{
    // The whole line, also the pixel that pads an odd width to a pair.
    test_picture p = testing::make_picture(csAYUV, w, h, 1);
    for (std::size_t i = 0; i + 4 <= p.plane0.size(); i += 4) std::memcpy(&p.plane0[i], ayuv.data(), 4);
    return p;
}

struct coder_pair {
    codec_context encoder, decoder;
    std::vector<std::uint8_t> frame;
    std::size_t size = 0;

    coder_pair(const stream& s, const output& o, std::int32_t w, std::int32_t h, bool fields, bool reference,
               std::uint32_t input = make_fourcc('A', 'Y', 'U', 'V'), std::uint16_t input_bits = 32)
    {
        register_slice_encoders();
        register_slice_decoders();
        bitmap_info_header in;
        in.width = w;
        in.height = h;
        in.bit_count = input_bits;
        in.compression = input;
        encoder.set_fourcc(s.fourcc);
        encoder.set_quality(90);
        EXPECT_EQ(encoder.setup_encoder(in, !fields, reference ? reference_mode_tag : 0), 0);
        encoder.parallel_encode = false;
        bitmap_info_header coded = in;
        coded.compression = s.fourcc;
        bitmap_info_header out = in;
        out.compression = o.compression;
        out.bit_count = o.bit_count;
        decoder.set_fourcc(s.fourcc);
        EXPECT_EQ(decoder.setup_decoder(coded, out, reference ? reference_mode_tag : 0), 0);
        decoder.parallel_decode = false;
        frame.resize(std::size_t(w + 16) * (h + 16) * 8 + 4096);
    }
    bool encode(const test_picture& p)
    {
        const std::int64_t n = encoder.single_picture ? encoder.encode_progressive_frame(frame, p.planes())
                                                      : encoder.encode_interlaced_frame(frame, p.planes());
        size = std::size_t(std::max<std::int64_t>(n, 0));
        return n > 0;
    }
    std::span<const std::uint8_t> coded() const { return {frame.data(), size}; }
    bool decode(picture& out) { return decoder.decode_frame(out.planes(), coded()); }
};

double psnr(double squared_error, double samples)
{
    return squared_error == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * samples / squared_error);
}

// PSNR of luma, chroma and alpha against the AYUV source. Chroma is
// compared with the source's chroma of the same pixel.
std::array<double, 3> quality_of(const test_picture& src, const picture& out)
{
    double e[3] = {0, 0, 0};
    for (std::int32_t y = 0; y < out.h; ++y)
        for (std::int32_t x = 0; x < out.w; ++x) {
            const std::uint8_t* s = &src.plane0[std::size_t(y) * src.stride + 4 * x];
            const auto d = out.at(x, y);
            auto sq = [](int a, int b) { return double(a - b) * (a - b); };
            e[0] += sq(s[1], d[0]);
            e[1] += sq(s[2], d[1]) / 2 + sq(s[3], d[2]) / 2;
            e[2] += sq(s[0], d[3]);
        }
    const double n = double(out.w) * out.h;
    return {psnr(e[0], n), psnr(e[1], n), psnr(e[2], n)};
}

struct size2 {
    std::int32_t w, h;
};
// 1 x 1: the edge column alone; 15 x 17: edge only with a one-line bottom
// row; 17 x 16: a one-column edge; 47 x 35: odd edge and bottom row; 18 x 66:
// a two-line bottom row in slice 0 after a whole round of slices.
const size2 sizes[] = {{1, 1}, {15, 17}, {17, 16}, {47, 35}, {18, 66}};

// The bounds: luma at least 30 dB and chroma 24 dB from the source's noisy
// gradients at quality 90 (4:2:0 and NV12 lose the chroma's vertical
// detail); run-coded alpha exact, DCT-coded alpha at least 30 dB; an alpha
// plane of a stream without alpha all opaque.
constexpr double luma_bound = 30, chroma_bound = 24, alpha_bound = 30;

void expect_close(const test_picture& src, const picture& out, const stream& s, bool alpha_plane)
{
    const auto q = quality_of(src, out);
    EXPECT_GE(q[0], luma_bound);
    EXPECT_GE(q[1], chroma_bound);
    if (!alpha_plane) return;
    if (!s.alpha) {
        for (std::int32_t y = 0; y < out.h; ++y)
            for (std::int32_t x = 0; x < out.w; ++x) ASSERT_EQ(out.at(x, y)[3], 255);
    } else if (s.runs && out.f.alpha_bytes == 1) {
        EXPECT_EQ(q[2], 99.0);
    } else {
        EXPECT_GE(q[2], alpha_bound);
    }
}

TEST(slice_decoders, every_fourcc_layout_size_and_reference_mode_decodes_within_bounds_and_inside_the_picture)
{
    for (const stream& s : streams)
        for (const output& o : outputs)
            for (const bool reference : {false, true})
                for (std::size_t i = 0; i < std::size(sizes); ++i) {
                    const size2 z = sizes[i];
                    SCOPED_TRACE(std::string(s.name) + " to " + o.name + (reference ? " reference " : " ") +
                                 std::to_string(z.w) + "x" + std::to_string(z.h));
                    coder_pair c(s, o, z.w, z.h, false, reference);
                    // Two pictures: in reference mode the second is coded as
                    // differences from the first.
                    for (std::uint32_t seed : {3u, 4u}) {
                        const test_picture src = ayuv_source(z.w, z.h, seed + std::uint32_t(i));
                        ASSERT_TRUE(c.encode(src));
                        picture out(o, z.w, z.h);
                        ASSERT_TRUE(c.decode(out));
                        expect_close(src, out, s, o.alpha_plane);
                        EXPECT_EQ(out.touched_outside(), 0);
                    }
                }
}

// Field pairs of even heights (the frame layer codes height / 2 lines a
// field): 16 x 4 is two lines a field; 46 x 34 (height 2 mod 4) gives the
// second field of NV12 one CbCr line more than the frame holds, which must
// not be stored. The streams cover each chroma form, as the second field's
// records are sized by it.
TEST(slice_decoders, field_pairs_decode_every_line_of_both_fields)
{
    for (const stream& s : {streams[0], streams[2], streams[3], streams[5], streams[7]})
        for (const output& o : {outputs[0], outputs[4], outputs[8]})
            for (const bool reference : {false, true})
                for (const size2 z : {size2{46, 34}, size2{16, 4}, size2{33, 68}}) {
                    SCOPED_TRACE(std::string(s.name) + " to " + o.name + (reference ? " reference " : " ") +
                                 std::to_string(z.w) + "x" + std::to_string(z.h));
                    coder_pair c(s, o, z.w, z.h, true, reference);
                    // In reference mode the second and third frames are
                    // differences in both fields, each field from its own
                    // records.
                    for (std::uint32_t seed : {7u, 8u, 9u}) {
                        const test_picture src = ayuv_source(z.w, z.h, seed);
                        ASSERT_TRUE(c.encode(src));
                        if (reference) {
                            EXPECT_EQ(c.frame[0] < 50, seed != 7);
                        }
                        picture out(o, z.w, z.h);
                        ASSERT_TRUE(c.decode(out));
                        expect_close(src, out, s, o.alpha_plane);
                        EXPECT_EQ(out.touched_outside(), 0);
                    }
                }
}

TEST(slice_decoders, flat_colours_come_back_exactly_in_every_layout)
{
    const std::array<std::uint8_t, 4> colours[] = {{255, 16, 128, 128}, {77, 235, 16, 240}, {0, 81, 90, 240}};
    for (const stream& s : streams)
        for (const output& o : outputs)
            for (const auto& colour : colours) {
                SCOPED_TRACE(std::string(s.name) + " to " + o.name + " Y " + std::to_string(colour[1]));
                const std::int32_t w = 48, h = 21;  // the encoder pads right-edge macroblocks with grey
                coder_pair c(s, o, w, h, false, false);
                ASSERT_TRUE(c.encode(flat_source(w, h, colour)));
                picture out(o, w, h);
                ASSERT_TRUE(c.decode(out));
                const std::array<int, 4> want{colour[1], colour[2], colour[3],
                                              o.alpha_plane && s.alpha ? colour[0] : 255};
                for (std::int32_t y = 0; y < h; ++y)
                    for (std::int32_t x = 0; x < w; ++x) ASSERT_EQ(out.at(x, y), want) << x << "," << y;
            }
}

TEST(slice_decoders, every_input_format_decodes_to_uyvy)
{
    for (const testing::input_format& f : testing::input_formats())
        for (const stream& s : {streams[1], streams[2], streams[6]}) {
            if (!testing::takes_input(s.alpha, f.space)) continue;
            SCOPED_TRACE(std::string(f.name) + " as " + s.name);
            const std::int32_t w = 47, h = 35;
            coder_pair c(s, outputs[0], w, h, false, false, f.compression, f.bit_count);
            const test_picture src = testing::make_picture(f.space, w, h, 5);
            ASSERT_TRUE(c.encode(src));
            // The AYUV decoder of the same frame is the reference.
            codec_context ayuv;
            bitmap_info_header coded;
            coded.width = w;
            coded.height = h;
            coded.compression = s.fourcc;
            bitmap_info_header out = coded;
            out.compression = make_fourcc('A', 'Y', 'U', 'V');
            out.bit_count = 32;
            ayuv.set_fourcc(s.fourcc);
            ASSERT_EQ(ayuv.setup_decoder(coded, out), 0);
            std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
            ASSERT_TRUE(ayuv.decode_frame({pixels.data(), nullptr, nullptr, w * 4, 0}, c.coded()));
            test_picture as_ayuv;
            as_ayuv.plane0 = pixels;
            as_ayuv.stride = w * 4;
            picture uyvy(outputs[0], w, h);
            ASSERT_TRUE(c.decode(uyvy));
            const auto q = quality_of(as_ayuv, uyvy);
            EXPECT_GE(q[0], 45);
            EXPECT_GE(q[1], 45);
            EXPECT_EQ(uyvy.touched_outside(), 0);
        }
}

TEST(slice_decoders, full_hd_kvq2_decodes_to_uyvy_and_nv12)
{
    const std::int32_t w = 1920, h = 1080;
    const test_picture src = ayuv_source(w, h, 11);
    for (const output& o : {outputs[0], outputs[3]}) {
        SCOPED_TRACE(o.name);
        coder_pair c(streams[2], o, w, h, false, false);
        ASSERT_TRUE(c.encode(src));
        picture out(o, w, h);
        ASSERT_TRUE(c.decode(out));
        expect_close(src, out, streams[2], false);
        EXPECT_EQ(out.touched_outside(), 0);
    }
}

TEST(slice_decoders, damaged_frames_fail_and_the_next_frame_decodes_as_before)
{
    for (const stream& s : {streams[1], streams[2], streams[6]})
        for (const output& o : {outputs[0], outputs[4]}) {
            SCOPED_TRACE(std::string(s.name) + " to " + o.name);
            const std::int32_t w = 47, h = 35;
            coder_pair c(s, o, w, h, false, false);
            ASSERT_TRUE(c.encode(ayuv_source(w, h, 9)));
            const std::vector<std::uint8_t> good(c.coded().begin(), c.coded().end());
            picture clean(o, w, h);
            ASSERT_TRUE(c.decoder.decode_frame(clean.planes(), good));

            std::vector<std::vector<std::uint8_t>> damaged;
            // Cut short: the last slice passes the frame's end.
            std::size_t slices_end = slice_set_header_bytes;
            for (int i = 0; i < 4; ++i)
                slices_end += good[slices_end] | good[slices_end + 1] << 8 | good[slices_end + 2] << 16;
            ASSERT_LE(slices_end, good.size());
            for (std::size_t cut : {slices_end - 1, good.size() / 2, std::size_t(slice_set_header_bytes + 5)})
                damaged.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(cut));
            // The slices' data zeroed: twelve zero bits where an AC code starts.
            std::vector<std::uint8_t> zeros = good;
            for (std::size_t i = slice_set_header_bytes + 3; i < std::min<std::size_t>(zeros.size(), 40); ++i) zeros[i] = 0;
            damaged.push_back(zeros);
            for (const auto& frame : damaged) {
                picture out(o, w, h);
                EXPECT_FALSE(c.decoder.decode_frame(out.planes(), frame));
                EXPECT_EQ(out.touched_outside(), 0);
            }
            // Bit flips decode to something or fail; either way nothing
            // outside the picture changes.
            for (std::size_t bit = 8 * slice_set_header_bytes; bit < 8 * good.size(); bit += 37) {
                std::vector<std::uint8_t> flipped = good;
                flipped[bit / 8] ^= std::uint8_t(1u << (bit % 8));
                picture out(o, w, h);
                (void)c.decoder.decode_frame(out.planes(), flipped);
                ASSERT_EQ(out.touched_outside(), 0) << bit;
            }
            picture again(o, w, h);
            ASSERT_TRUE(c.decoder.decode_frame(again.planes(), good));
            EXPECT_EQ(again.plane0, clean.plane0);
            EXPECT_EQ(again.plane1, clean.plane1);
            EXPECT_EQ(again.alpha, clean.alpha);
        }
}

TEST(slice_decoders, planes_too_narrow_for_the_last_pixel_pair_fail_the_frame_untouched)
{
    const std::int32_t w = 15, h = 9;
    coder_pair c(streams[2], outputs[0], w, h, false, false);
    ASSERT_TRUE(c.encode(ayuv_source(w, h, 2)));
    // 30 bytes hold 15 pixels but not the eighth macropixel.
    std::vector<std::uint8_t> plane(30 * h, guard);
    EXPECT_FALSE(c.decoder.decode_frame({plane.data(), nullptr, nullptr, 30, 0}, c.coded()));
    EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](std::uint8_t b) { return b == guard; }));
}

}  // namespace
}  // namespace vantrel

namespace Zurudezave::ZAV::Codecs {
namespace {

TEST(slice_decoders_front_end, a_kvq2_frame_becomes_a_uyvy_picture_through_the_factory)
{
    ASSERT_TRUE(::vantrel::init_intra_decoding());
    const std::int32_t w = 64, h = 32;
    ::vantrel::coder_pair c(::vantrel::streams[2], ::vantrel::outputs[0], w, h, false, false);
    const ::vantrel::testing::test_picture src = ::vantrel::ayuv_source(w, h, 6);
    ASSERT_TRUE(c.encode(src));

    video_frame_info in{};
    in.size = sizeof in;
    in.fourcc = ::vantrel::make_fourcc('K', 'V', 'Q', '2');
    in.xres = w;
    in.yres = h;
    in.frame_rate_n = 30;
    in.frame_rate_d = 1;
    const frame_data payload{c.frame.data(), std::int64_t(c.size)};
    const video_candidate candidates[] = {vantrel_decompress_candidate};
    auto codec = create_video_codec(in, payload, decoder_flag_licensed, {}, candidates);
    auto* decoder = dynamic_cast<details::video_codec_impl::vantrel::decompress*>(codec.get());
    ASSERT_TRUE(decoder);
    video_frame_info out{};
    ASSERT_TRUE(decoder->submit_frame(out, in, payload));
    EXPECT_EQ(out.fourcc, ::vantrel::make_fourcc('U', 'Y', 'V', 'Y'));
    ::vantrel::picture picture(::vantrel::outputs[0], w, h);
    video_frame_info fetched{};
    ASSERT_TRUE(decoder->fetch_output(fetched, out, {picture.plane0.data(), picture.stride}));
    ::vantrel::expect_close(src, picture, ::vantrel::streams[2], false);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
