// Slice-set frames of packed 8-bit and 16-bit input, coded through the
// macroblock-row entry, decoded back: every input of those layouts into
// every FourCC, plain, stored and as differences, progressive and as field
// pairs, must pass the frame layer's checks and decode within the decoder's
// bounds, alpha kept behind the picture also back into its own place; a
// delta picture the codes cannot carry goes out again from the records, and
// the decoder follows it.
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/frame_checks.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using testing::input_format;
using testing::test_picture;

constexpr int quality = 90;
constexpr double luma_bound = 30, chroma_bound = 24, alpha_bound = 30;

const input_format& format_of(color_space s)
{
    return *std::find_if(testing::input_formats().begin(), testing::input_formats().end(),
                         [&](const input_format& f) { return f.space == s; });
}

// One input: a picture of a packed or 16-bit format, UYVA's alpha given as
// its own plane or behind the pixel lines.
struct source {
    color_space space;
    bool behind = false;  // UYVA: alpha after the pixel lines, no plane
    std::int32_t w = 0, h = 0;
    test_picture p;

    source(color_space s, bool alpha_behind, std::int32_t width, std::int32_t height, std::uint32_t seed)
        : space(s), behind(alpha_behind), w(width), h(height), p(testing::make_picture(s, width, height, seed))
    {
        if (!behind) return;
        // Lines of 4w bytes, 2w of them pixels; then h alpha lines of 2w.
        const std::int32_t stride = 4 * w;
        std::vector<std::uint8_t> joined(std::size_t(stride) * h + std::size_t(stride / 2) * h, 0);
        for (std::int32_t y = 0; y < h; ++y) {
            std::memcpy(&joined[std::size_t(y) * stride], &p.plane0[std::size_t(y) * p.stride], std::size_t(2 * w));
            std::memcpy(&joined[std::size_t(stride) * h + std::size_t(y) * (stride / 2)],
                        &p.alpha[std::size_t(y) * p.alpha_stride], std::size_t(w));
        }
        p.plane0 = std::move(joined);
        p.stride = stride;
        p.alpha.clear();
        p.alpha_stride = 0;
    }

    bool rgb() const { return space == csBGR32 || space == csRGB32 || space == csBGR24 || space == csRGB24; }
    const std::uint8_t* line(std::int32_t y) const { return &p.plane0[std::size_t(y) * p.stride]; }
    const std::uint8_t* chroma_line(std::int32_t y) const { return &p.plane1[std::size_t(y) * p.stride]; }

    // Y, Cb, Cr and A of a pixel on a 0 to 255 scale (16-bit: the high
    // byte); Cr of P216's odd last pixel, which no word holds, is -1.
    std::array<int, 4> at(std::int32_t x, std::int32_t y) const
    {
        const std::int32_t pair = 4 * (x / 2);
        switch (space) {
        case csUYVY: case csUYVA: {
            const std::uint8_t* l = line(y);
            int a = 255;
            if (space == csUYVA)
                a = behind ? p.plane0[std::size_t(p.stride) * h + std::size_t(y) * (p.stride / 2) + x]
                           : p.alpha[std::size_t(y) * p.alpha_stride + x];
            return {l[2 * x + 1], l[pair], l[pair + 2], a};
        }
        case csYUY2: {
            const std::uint8_t* l = line(y);
            return {l[2 * x], l[pair + 1], l[pair + 3], 255};
        }
        case csBGR32: case csRGB32: case csBGR24: case csRGB24: {
            // Studio-range BT.601, as the encoder converts pictures this small.
            const bool four = space == csBGR32 || space == csRGB32, bgr = space == csBGR32 || space == csBGR24;
            const std::uint8_t* px = line(y) + (four ? 4 : 3) * x;
            const double r = px[bgr ? 2 : 0], g = px[1], b = px[bgr ? 0 : 2];
            auto round = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
            return {round(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
                    round(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
                    round(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255), four ? px[3] : 255};
        }
        default: {
            const std::uint8_t* c = chroma_line(y);
            const int cr = pair + 3 < 2 * w ? c[pair + 3] : -1;
            const int a = space == csP216A ? chroma_line(h + y)[2 * x + 1] : 255;
            return {line(y)[2 * x + 1], c[pair + 1], cr, a};
        }
        }
    }
};

struct input {
    const char* name;
    color_space space;
    bool behind;
};
const input inputs[] = {{"UYVY", csUYVY, false}, {"YUY2", csYUY2, false},  {"UYVA", csUYVA, false},
                        {"UYVA behind", csUYVA, true}, {"P216", csP216, false}, {"PA16", csP216A, false},
                        {"BGRA", csBGR32, false}, {"RGBA", csRGB32, false}, {"BGR24", csBGR24, false},
                        {"RGB24", csRGB24, false}};
const char* const fourccs[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};

std::uint32_t tag_of(const char* f) { return make_fourcc(f[0], f[1], f[2], f[3]); }

// Whether the input keeps its alpha behind the picture: UYVA behind its
// pixel lines, PA16 behind its chroma lines.
bool alpha_behind(const input& in) { return in.behind || in.space == csP216A; }

// An encoder of the input and a decoder to AYUV, in step; for an input with
// its alpha behind the picture, also a decoder into the input's layout.
struct round_trip {
    codec_context encoder, decoder, same_layout;
    std::uint32_t tag;
    std::int32_t w, h;
    bool fields;
    std::vector<std::uint8_t> frame;
    std::size_t size = 0;

    round_trip(const char* fourcc, const input& in, std::int32_t width, std::int32_t height, bool field_pair,
               bool reference)
        : tag(tag_of(fourcc)), w(width), h(height), fields(field_pair)
    {
        register_slice_encoders();
        register_slice_decoders();
        const bitmap_info_header source_header = testing::header_of(format_of(in.space), w, h);
        encoder.set_fourcc(tag);
        encoder.set_quality(quality);
        EXPECT_EQ(encoder.setup_encoder(source_header, !fields, reference ? reference_mode_tag : 0), 0);
        encoder.parallel_encode = false;
        bitmap_info_header coded = source_header, out = source_header;
        coded.compression = tag;
        out.compression = make_fourcc('A', 'Y', 'U', 'V');
        out.bit_count = 32;
        decoder.set_fourcc(tag);
        EXPECT_EQ(decoder.setup_decoder(coded, out, reference ? reference_mode_tag : 0), 0);
        decoder.parallel_decode = false;
        if (alpha_behind(in)) {
            same_layout.set_fourcc(tag);
            EXPECT_EQ(same_layout.setup_decoder(coded, source_header, reference ? reference_mode_tag : 0), 0);
            same_layout.parallel_decode = false;
        }
        frame.resize(std::size_t(w + 16) * (h + 16) * 8 + 4096);
    }

    // A field pair of an odd frame height codes no last line.
    std::int32_t coded_lines() const { return fields ? h / 2 * 2 : h; }

    std::span<const std::uint8_t> encode(const source& s)
    {
        const std::int64_t n = fields ? encoder.encode_interlaced_frame(frame, s.p.planes())
                                      : encoder.encode_progressive_frame(frame, s.p.planes());
        size = std::size_t(std::max<std::int64_t>(n, 0));
        return {frame.data(), size};
    }

    // Encodes, checks the frame's layout and decodes it within the bounds.
    // 4:2:0 chroma is compared with the source's chroma of the line pair
    // (within a field for a field pair), the most such a stream can keep.
    void check(const source& s, bool stream_alpha, bool run_coded)
    {
        const int mode = int(tag >> 24) - '0';
        const bool c420 = mode <= 1;
        const auto coded = encode(s);
        ASSERT_FALSE(coded.empty());
        ASSERT_EQ(testing::check_frame(coded, tag, w, h, fields), "");
        std::vector<std::uint8_t> ayuv(std::size_t(w) * h * 4, 0);
        ASSERT_TRUE(decoder.decode_frame({ayuv.data(), nullptr, nullptr, 4 * w, 0}, coded));
        double e[3] = {0, 0, 0};
        int worst_alpha = 0;
        auto sq = [](int a, int b) { return double(a - b) * (a - b); };
        for (std::int32_t y = 0; y < coded_lines(); ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                auto src = s.at(x, y);
                // RGB chroma is taken at the even columns when subsampled.
                const std::int32_t cx = s.rgb() && mode != 4 && mode != 5 && mode != 9 ? x & ~1 : x;
                if (cx != x) {
                    const auto even = s.at(cx, y);
                    src[1] = even[1];
                    src[2] = even[2];
                }
                const std::int32_t partner = y ^ (fields ? 2 : 1);
                if (c420 && partner < h) {
                    const auto other = s.at(cx, partner);
                    src[1] = (src[1] + other[1] + 1) / 2;
                    if (src[2] >= 0) src[2] = (src[2] + other[2] + 1) / 2;
                }
                const std::uint8_t* d = &ayuv[(std::size_t(y) * w + x) * 4];
                e[0] += sq(src[0], d[1]);
                e[1] += src[2] < 0 ? sq(src[1], d[2]) : sq(src[1], d[2]) / 2 + sq(src[2], d[3]) / 2;
                e[2] += sq(src[3], d[0]);
                worst_alpha = std::max(worst_alpha, std::abs(src[3] - d[0]));
            }
        const double n = double(w) * coded_lines();
        auto db = [&](double err) { return err == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / err); };
        EXPECT_GE(db(e[0]), luma_bound);
        EXPECT_GE(db(e[1]), chroma_bound);
        if (stream_alpha) {
            if (run_coded) EXPECT_EQ(worst_alpha, 0);
            else EXPECT_GE(db(e[2]), alpha_bound);
        }
        if (same_layout.setup_ok()) check_alpha_behind(s, coded, stream_alpha, run_coded);
    }

    // Decoded into one buffer shaped like the source's with no alpha plane
    // given, the alpha lands where the encoder took it from: the source's
    // (opaque for a stream without alpha).
    void check_alpha_behind(const source& s, std::span<const std::uint8_t> coded, bool stream_alpha, bool run_coded)
    {
        std::vector<std::uint8_t> plane0(s.p.plane0.size(), 0), plane1(s.p.plane1.size(), 0);
        ASSERT_TRUE(same_layout.decode_frame(
            {plane0.data(), plane1.empty() ? nullptr : plane1.data(), nullptr, s.p.stride, 0}, coded));
        const std::int32_t stride = s.p.stride;
        double err = 0;
        int worst = 0;
        for (std::int32_t y = 0; y < coded_lines(); ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const int d = s.space == csUYVA
                                  ? plane0[std::size_t(stride) * h + std::size_t(y) * (stride / 2) + x]
                                  : plane1[std::size_t(h + y) * stride + 2 * x + 1];
                const int want = stream_alpha ? s.at(x, y)[3] : 255;
                err += double(want - d) * (want - d);
                worst = std::max(worst, std::abs(want - d));
            }
        if (!stream_alpha || run_coded) EXPECT_EQ(worst, 0) << "alpha behind the picture";
        else EXPECT_GE(err == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * w * coded_lines() / err), alpha_bound);
    }
};

struct size2 {
    std::int32_t w, h;
};
// 1 x 1: the edge column alone; 15 x 17: edge only with a one-line bottom
// strip; 17 x 16: a one-column edge; 47 x 35: odd edge and bottom strip;
// 18 x 66: a two-line bottom strip in slice 0 after a whole round of slices.
const size2 sizes[] = {{1, 1}, {15, 17}, {17, 16}, {47, 35}, {18, 66}};
// Field pairs code height / 2 lines a field: 16 x 4 is two lines a field,
// 46 x 34 an odd bottom strip of one line in each, 33 x 68 a one-column edge
// under two lines of bottom strip, 31 x 37 a frame line past the fields
// before what is kept behind the picture.
const size2 field_sizes[] = {{16, 4}, {46, 34}, {33, 68}, {31, 37}};

bool takes(const char* fourcc, const input& in)
{
    return testing::takes_input((fourcc[3] - '0') % 2 == 1, in.space);
}

TEST(kernel_slices, every_packed_input_fourcc_size_and_reference_mode_round_trips_within_bounds)
{
    for (const input& in : inputs)
        for (const char* fourcc : fourccs) {
            if (!takes(fourcc, in)) continue;
            const int mode = fourcc[3] - '0';
            const bool alpha = mode % 2 == 1, runs = alpha && mode <= 5;
            for (const size2 z : sizes) {
                SCOPED_TRACE(std::string(fourcc) + " from " + in.name + " at " + std::to_string(z.w) + "x" +
                             std::to_string(z.h));
                const source a(in.space, in.behind, z.w, z.h, 1), b(in.space, in.behind, z.w, z.h, 2);
                {
                    SCOPED_TRACE("plain");
                    round_trip r(fourcc, in, z.w, z.h, false, false);
                    r.check(a, alpha, runs);
                }
                SCOPED_TRACE("store, unchanged delta, changed");
                round_trip r(fourcc, in, z.w, z.h, false, true);
                r.check(a, alpha, runs);
                r.check(a, alpha, runs);
                EXPECT_EQ(r.frame[0], quality - 50) << "an unchanged picture is coded as differences";
                r.check(b, alpha, runs);
                if (::testing::Test::HasFailure()) return;
            }
            for (const size2 z : field_sizes) {
                SCOPED_TRACE(std::string(fourcc) + " from " + in.name + ", field pair at " + std::to_string(z.w) +
                             "x" + std::to_string(z.h) + ": plain, store, unchanged delta, changed");
                const source a(in.space, in.behind, z.w, z.h, 5), b(in.space, in.behind, z.w, z.h, 6);
                round_trip plain(fourcc, in, z.w, z.h, true, false);
                plain.check(a, alpha, runs);
                round_trip r(fourcc, in, z.w, z.h, true, true);
                r.check(a, alpha, runs);
                r.check(a, alpha, runs);
                EXPECT_EQ(r.frame[0], quality - 50);
                r.check(b, alpha, runs);
                if (::testing::Test::HasFailure()) return;
            }
        }
}

TEST(kernel_slices, full_hd_pictures_round_trip_once_per_fourcc)
{
    // The inputs take turns, one 1920 x 1080 picture per FourCC.
    std::size_t next = 0;
    for (const char* fourcc : fourccs) {
        const input* in = nullptr;
        for (std::size_t i = 0; i < std::size(inputs) && !in; ++i, ++next)
            if (takes(fourcc, inputs[next % std::size(inputs)])) in = &inputs[next % std::size(inputs)];
        ASSERT_NE(in, nullptr);
        SCOPED_TRACE(std::string(fourcc) + " from " + in->name);
        const int mode = fourcc[3] - '0';
        round_trip r(fourcc, *in, 1920, 1080, false, false);
        r.check(source(in->space, in->behind, 1920, 1080, 3), mode % 2 == 1, mode % 2 == 1 && mode <= 5);
    }
}

// Blocks alternating between black and white, or the inverse: differences
// between the two leave what the codes carry.
source checkerboard(const input& in, std::int32_t w, std::int32_t h, bool inverse)
{
    source s(in.space, in.behind, w, h, 4);
    const std::int32_t bytes = 2;  // per pixel, packed or 16-bit luma
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w * bytes; ++x) {
            const bool on = ((x / bytes / 8 + y / 8) % 2 == 0) != inverse;
            s.p.plane0[std::size_t(y) * s.p.stride + x] = on ? 235 : 16;
        }
    return s;
}

TEST(kernel_slices, a_delta_picture_the_codes_cannot_carry_goes_out_again_and_decodes)
{
    // The fused form, run-coded alpha (whose rows the repeat pass carries
    // from the records) and 16-bit alpha blocks; the picture after the
    // re-sent one codes as differences from the records the repeat left.
    const struct {
        const char* fourcc;
        input in;
    } cases[] = {{"KVQ2", inputs[0]}, {"KVQ3", inputs[2]}, {"KVQ1", inputs[3]}, {"KVQ9", inputs[5]}};
    for (const auto& c : cases) {
        for (const bool fields : {false, true}) {
            SCOPED_TRACE(std::string(c.fourcc) + " from " + c.in.name + (fields ? ", field pair" : ""));
            const int mode = c.fourcc[3] - '0';
            const bool alpha = mode % 2 == 1, runs = alpha && mode <= 5;
            const std::int32_t w = 47, h = 70;
            const source a = checkerboard(c.in, w, h, false), b = checkerboard(c.in, w, h, true);
            round_trip r(c.fourcc, c.in, w, h, fields, true);
            r.check(a, alpha, runs);
            r.check(b, alpha, runs);
            EXPECT_EQ(r.frame[0], quality) << "the picture went out as differences the codes could not carry";
            // The next picture codes against the records the repeat pass
            // read (or goes out whole when the rate control asks for a
            // refresh after the larger frame): the decoder follows.
            r.check(b, alpha, runs);
        }
    }
}

}  // namespace
}  // namespace vantrel
