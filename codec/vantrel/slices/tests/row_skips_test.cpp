// The skip syntax of row frames: flat macroblocks go uncoded, coded ones take
// the shorter block form, and alpha changes are never lost to a skip.
#include "codec/vantrel/frame/frame_header.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slices/row_encoder.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// One strip of an NV12 picture in whole-sample DC, through the row kernel.
struct nv12_strip {
    std::int32_t width;
    std::vector<std::uint8_t> luma, chroma;
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(4096, 0xA5);
    kernel_context k{};

    // An odd width's chroma lines end with a whole pair, one byte past the
    // stride: the last line holds it too.
    explicit nv12_strip(std::int32_t w)
        : width(w), luma(std::size_t(16 * w), 128), chroma(std::size_t(8 * w + (w & 1)), 128)
    {
    }

    // Luma of macroblock `mb` set to v.
    void luma_of(int mb, std::uint8_t v)
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 16 * mb; x < std::min(width, 16 * mb + 16); ++x) luma[std::size_t(y * width + x)] = v;
    }
    // Bits of the row in stream order.
    std::string code(std::uint8_t mode = 0)
    {
        register_slice_encoders();
        k = kernel_context{};
        k.quant.fill(2048);  // multipliers of 1/32768: a step of 16
        k.dc_precision = 3;
        k.mb_skip_syntax = 1;
        k.mode = mode;
        k.layout = layout_nv12;
        k.plane0 = luma.data();
        k.plane1 = chroma.data();
        k.stride0 = width;
        k.stride1 = width;
        k.stream = out.data();
        k.stream_bytes = std::uint32_t(out.size());
        k.mb_width_left = std::int16_t(width);
        k.mb_rows = 16;
        encode_macroblock_row(k);
        std::string bits;
        for (std::uint32_t i = 0; i < k.bit_position; ++i) bits += char('0' + ((out[i / 8] >> (i % 8)) & 1));
        return bits;
    }
};

TEST(row_skips, runs_of_empty_macroblocks_are_one_skip_code)
{
    const struct {
        int macroblocks;
        const char* bits;
    } cases[] = {{1, "010"},        {2, "011"},   {30, "000011111"}, {31, "000001"},
                 {62, "00000000001"}, {40, "000000001010"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.macroblocks);
        nv12_strip s(16 * c.macroblocks);
        EXPECT_EQ(s.code(), c.bits);
        EXPECT_EQ(s.k.status, 0);
    }
    // An empty right-edge macroblock counts like any other.
    nv12_strip edge(16 + 5);
    EXPECT_EQ(edge.code(), "011");
}

TEST(row_skips, the_telling_mode_0_row_is_22_bits)
{
    // Empty, then a luma DC one below the predictor's start (difference 1 in
    // block 0 alone), then empty again at the new predictor.
    nv12_strip s(48);
    s.luma_of(1, 127);
    s.luma_of(2, 127);
    EXPECT_EQ(s.code(), std::string("010") + "0" + "11" + "001" + "1010101010" + "010");

    // A coded last macroblock: no trailing run code.
    nv12_strip last(48);
    last.luma_of(2, 127);
    EXPECT_EQ(last.code(), std::string("011") + "0" + "11" + "001" + "1010101010");
    // A coded first macroblock starts with the run code of 0.
    nv12_strip first(16);
    first.luma_of(0, 127);
    EXPECT_EQ(first.code(), std::string("1") + "0" + "11" + "001" + "1010101010");
}

TEST(row_skips, the_form_bit_follows_the_score)
{
    // Textured luma (AC in every luma block) with chroma DC one below the
    // start in both components: -4 + 2 + 2 = 0, flagged form. With textured
    // Cb and flat Cr: -4 - 1 + 4 = -1, plain form.
    for (const bool textured_cb : {false, true}) {
        SCOPED_TRACE(textured_cb);
        nv12_strip s(16);
        for (int i = 0; i < 256; ++i) s.luma[std::size_t(i)] = std::uint8_t(i % 8 < 4 ? 40 : 220);
        for (int i = 0; i < 128; ++i) {
            const bool cb = i % 2 == 0;
            if (textured_cb) s.chroma[std::size_t(i)] = cb ? std::uint8_t(i % 16 < 8 ? 60 : 200) : 128;
            else s.chroma[std::size_t(i)] = 127;
        }
        const std::string bits = s.code();
        ASSERT_GE(bits.size(), 2u);
        EXPECT_EQ(bits.substr(0, 2), textured_cb ? "11" : "10") << bits;
    }
}

TEST(row_skips, a_layout_without_a_coder_codes_nothing_and_fails)
{
    for (const int layout : {1, 18, 19, 20, 33}) {
        SCOPED_TRACE(layout);
        nv12_strip s(32);
        s.k.layout = pixel_layout(layout);
        s.code();
        s.k = kernel_context{};
        s.k.quant.fill(2048);  // multipliers of 1/32768: a step of 16
        s.k.mb_skip_syntax = 1;
        s.k.layout = pixel_layout(layout);
        s.k.plane0 = s.luma.data();
        s.k.plane1 = s.chroma.data();
        s.k.stride0 = s.k.stride1 = 32;
        s.k.stream = s.out.data();
        s.k.stream_bytes = std::uint32_t(s.out.size());
        s.k.mb_width_left = 32;
        s.k.mb_rows = 16;
        std::fill(s.out.begin(), s.out.end(), std::uint8_t(0xA5));
        encode_macroblock_row(s.k);
        EXPECT_NE(s.k.status, 0);
        EXPECT_EQ(s.k.bit_position, 0u);
        EXPECT_TRUE(std::all_of(s.out.begin(), s.out.end(), [](std::uint8_t b) { return b == 0xA5; }));
    }
}

// A picture with detail, a flat column of macroblocks whose alpha changes
// line by line under flat colour, and a flat opaque column after it.
testing::test_picture skip_picture(color_space space, std::int32_t w, std::int32_t h, std::uint32_t seed)
{
    testing::test_picture p = testing::make_picture(space, w, h, seed);
    const std::int32_t bpp = testing::plane0_bytes_per_pixel(space);
    const std::int32_t chroma_bpp = space == csNV12 ? 1 : 2;
    const std::int32_t chroma_lines = std::int32_t(p.plane1.size() / std::size_t(std::max(1, p.stride)) + 1);
    for (std::int32_t x = 0; x < std::min(w, 32); ++x) {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t j = 0; j < bpp; ++j) p.plane0[std::size_t(y * p.stride + x * bpp + j)] = 128;
        for (std::int32_t y = 0; y < chroma_lines; ++y)
            for (std::int32_t j = 0; j < chroma_bpp; ++j) {
                const std::size_t i = std::size_t(y * p.stride + x * chroma_bpp + j);
                // P216 with alpha keeps its alpha behind the chroma lines.
                if (i < p.plane1.size()) p.plane1[i] = y >= h && x < 16 ? std::uint8_t(y % 4 < 2 ? 255 : 9) : 128;
            }
        for (std::int32_t y = 0; y < h && !p.alpha.empty(); ++y)
            p.alpha[std::size_t(y * p.alpha_stride + x)] = x < 16 ? std::uint8_t(y % 4 < 2 ? 255 : 9) : 255;
    }
    return p;
}

// The channels a round trip compares.
enum class channel { luma, cb, cr, alpha };

// The sample at (x, y) of a channel of a picture in `space`, on a 0 to 255
// scale (16-bit samples: the high byte); -1 for the Cr of P216's odd last
// pixel, which no word holds.
int sample(const testing::test_picture& p, color_space space, std::int32_t w, std::int32_t h, std::int32_t x,
           std::int32_t y, channel c)
{
    const std::size_t line = std::size_t(y) * std::size_t(p.stride);
    const std::size_t pair = std::size_t(4 * (x / 2));
    switch (space) {
    case csUYVY: case csUYVA:
        if (c == channel::alpha) return p.alpha[std::size_t(y * p.alpha_stride + x)];
        return p.plane0[line + (c == channel::luma ? std::size_t(2 * x + 1) : pair + (c == channel::cb ? 0 : 2))];
    case csYUY2: return p.plane0[line + (c == channel::luma ? std::size_t(2 * x) : pair + (c == channel::cb ? 1 : 3))];
    case csNV12:
        if (c == channel::luma) return p.plane0[line + std::size_t(x)];
        return p.plane1[std::size_t(y / 2) * std::size_t(p.stride) + pair / 2 + (c == channel::cb ? 0 : 1)];
    default:
        switch (c) {
        case channel::luma: return p.plane0[line + std::size_t(2 * x + 1)];
        case channel::alpha: return p.plane1[std::size_t(h + y) * std::size_t(p.stride) + std::size_t(2 * x + 1)];
        case channel::cb: return p.plane1[line + pair + 1];
        case channel::cr: return pair + 3 < std::size_t(2 * w) ? p.plane1[line + pair + 3] : -1;
        }
    }
    return -1;
}

// The PSNR of picture b against a; `pairs` 1 (progressive) or 2 (a field
// pair) compares b's chroma with a's averaged over the line pair, the most
// 4:2:0 keeps of 4:2:2 chroma.
double psnr(const testing::test_picture& a, const testing::test_picture& b, color_space space, std::int32_t w,
            std::int32_t h, channel c, int& worst, std::int32_t pairs = 0)
{
    double sum = 0, count = 0;
    worst = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            int u = sample(a, space, w, h, x, y, c);
            if (u < 0) continue;
            const std::int32_t partner = y ^ pairs;
            if (pairs && partner < h && (c == channel::cb || c == channel::cr))
                u = (u + sample(a, space, w, h, x, partner, c) + 1) / 2;
            const int d = u - sample(b, space, w, h, x, y, c);
            sum += double(d) * d;
            count += 1;
            worst = std::max(worst, std::abs(d));
        }
    const double mse = count == 0 ? 0 : sum / count;
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The planes of field `field` of a picture: every other line from the
// field's first, plane 1 and a given alpha plane alike.
template <typename Planes, typename Picture>
Planes field_planes(Picture& p, int field)
{
    auto at = [&](auto& v, std::int32_t stride) { return v.empty() ? nullptr : v.data() + std::size_t(field) * stride; };
    return Planes{at(p.plane0, p.stride), at(p.plane1, p.stride), at(p.alpha, p.alpha_stride), 2 * p.stride,
                  2 * p.alpha_stride};
}

// A UYVA picture with its alpha behind the pixel lines, in the same buffer:
// lines of 4w bytes, then h alpha lines of 2w.
testing::test_picture alpha_behind_pixels(const testing::test_picture& p, std::int32_t w, std::int32_t h)
{
    testing::test_picture joined;
    joined.stride = 4 * w;
    joined.plane0.assign(std::size_t(joined.stride) * std::size_t(h) * 3 / 2, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        std::memcpy(&joined.plane0[std::size_t(y) * std::size_t(joined.stride)], &p.plane0[std::size_t(y * p.stride)],
                    std::size_t(4 * ((w + 1) / 2)));
        std::memcpy(&joined.plane0[std::size_t(joined.stride) * std::size_t(h) + std::size_t(y * joined.stride / 2)],
                    &p.alpha[std::size_t(y * p.alpha_stride)], std::size_t(w));
    }
    return joined;
}

// The picture of alpha_behind_pixels with its alpha lines as a plane apart.
testing::test_picture alpha_apart(const testing::test_picture& joined, std::int32_t h)
{
    testing::test_picture p = joined;
    const auto behind = p.plane0.begin() + std::ptrdiff_t(p.stride) * h;
    p.alpha.assign(behind, p.plane0.end());
    p.alpha_stride = p.stride / 2;
    return p;
}

TEST(row_skips, row_frames_decode_with_flat_macroblocks_skipped_and_alpha_kept)
{
    register_slice_encoders();
    register_slice_decoders();
    const struct input {
        color_space space;
        bool behind;  // UYVA: alpha behind the pixel lines, no plane
    } inputs[] = {{csUYVY, false}, {csYUY2, false},  {csUYVA, false}, {csUYVA, true},
                  {csP216, false}, {csP216A, false}, {csNV12, false}};
    const char* fourccs[] = {"KVQ0", "KVQ1", "KVQ2", "KVQ3", "KVQ4", "KVQ5", "KVQ7", "KVQ9"};
    const struct {
        std::int32_t w, h;
    } sizes[] = {{1, 1}, {15, 17}, {17, 16}, {47, 35}, {18, 66}};
    // Field pairs, a row frame a field: two lines a field, an odd bottom
    // strip of one line in each, a one-column edge under two lines of
    // bottom strip.
    const struct {
        std::int32_t w, h;
    } field_sizes[] = {{16, 4}, {46, 34}, {33, 68}};
    // Every input into every FourCC at the small sizes and as field pairs
    // (4:2:0 fields would need chroma rows a frame of 4n + 2 lines lacks),
    // and one input into each FourCC at 1920 x 1080, the inputs taking turns.
    struct trip {
        input in;
        const char* fourcc;
        std::int32_t w, h;
        bool fields;
    };
    std::vector<trip> trips;
    for (const input& in : inputs)
        for (const char* fourcc : fourccs) {
            for (const auto size : sizes) trips.push_back({in, fourcc, size.w, size.h, false});
            if (in.space != csNV12)
                for (const auto size : field_sizes) trips.push_back({in, fourcc, size.w, size.h, true});
        }
    for (std::size_t f = 0; f < std::size(fourccs); ++f)
        for (std::size_t i = 0; i < std::size(inputs); ++i) {
            const input& in = inputs[(f + i) % std::size(inputs)];
            if (!testing::takes_input(fourccs[f][3] % 2 == 1, in.space)) continue;
            trips.push_back({in, fourccs[f], 1920, 1080, false});
            break;
        }
    for (const trip& t : trips) {
        const color_space space = t.in.space;
        const char* fourcc = t.fourcc;
        const std::uint8_t mode = std::uint8_t(fourcc[3] - '0');
        const bool stream_alpha = mode % 2 == 1;
        if (!testing::takes_input(stream_alpha, space)) continue;
        const auto& format = *std::find_if(testing::input_formats().begin(), testing::input_formats().end(),
                                           [&](const testing::input_format& f) { return f.space == space; });
        SCOPED_TRACE(std::string(fourcc) + " from " + format.name + " at " + std::to_string(t.w) + "x" +
                     std::to_string(t.h) + (t.in.behind ? ", alpha behind" : "") + (t.fields ? ", field pair" : ""));
        const std::uint32_t tag = make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
        // A field pair's encoder holds the frame; each field is a row frame
        // of half the lines, decoded as a picture of its own.
        const std::int32_t lines = t.fields ? t.h / 2 : t.h;
        codec_context encoder, decoder;
        encoder.set_fourcc(tag);
        encoder.set_quality(90);
        ASSERT_EQ(encoder.setup_encoder(testing::header_of(format, t.w, t.h), !t.fields, 0), 0);
        encoder.parallel_encode = false;
        bitmap_info_header coded = testing::header_of(format, t.w, lines);
        coded.compression = tag;
        decoder.set_fourcc(tag);
        ASSERT_EQ(decoder.setup_decoder(coded, testing::header_of(format, t.w, lines)), 0);
        decoder.parallel_decode = false;

        const testing::test_picture in = skip_picture(space, t.w, t.h, 5);
        const testing::test_picture joined = t.in.behind ? alpha_behind_pixels(in, t.w, t.h) : testing::test_picture{};
        const testing::test_picture& coded_from = t.in.behind ? joined : in;
        // UYVA coded from alpha behind its pixels decodes into such a buffer,
        // no alpha plane given.
        testing::test_picture out = testing::make_picture(space, t.w, t.h, 77);
        if (t.in.behind) out = alpha_behind_pixels(out, t.w, t.h);
        // A decoded P216 CbCr line holds whole pixel pairs: at an odd
        // width the last pair's Cr lies two bytes past the source's line.
        out.plane1.resize(out.plane1.size() + (out.plane1.empty() ? 0 : 4));
        std::vector<std::uint8_t> frame(std::size_t(t.w + 16) * (t.h + 16) * 8 + 4096);
        for (int field = 0; field < (t.fields ? 2 : 1); ++field) {
            const encode_planes source = t.fields ? field_planes<encode_planes>(coded_from, field) : coded_from.planes();
            const std::int64_t n = encoder.encode_row_frame(frame, source, field == 1);
            ASSERT_GT(n, 0);
            EXPECT_EQ(validate_frame(&decoder, frame.data(), std::size_t(n)), 1);
            const decode_planes planes =
                t.fields ? field_planes<decode_planes>(out, field)
                         : decode_planes{out.plane0.data(), out.plane1.empty() ? nullptr : out.plane1.data(),
                                         out.alpha.empty() ? nullptr : out.alpha.data(), out.stride, out.alpha_stride};
            ASSERT_TRUE(decoder.decode_row_frame(planes, {frame.data(), std::size_t(n)}, field == 1));
        }
        if (t.in.behind) out = alpha_apart(out, t.h);
        int worst = 0;
        EXPECT_GE(psnr(in, out, space, t.w, t.h, channel::luma, worst), 30.0);
        const std::int32_t pairs = mode <= 1 && space != csNV12 ? (t.fields ? 2 : 1) : 0;
        EXPECT_GE(psnr(in, out, space, t.w, t.h, channel::cb, worst, pairs), 24.0);
        EXPECT_GE(psnr(in, out, space, t.w, t.h, channel::cr, worst, pairs), 24.0);
        if (!stream_alpha || (space != csUYVA && space != csP216A)) continue;
        const double alpha_db = psnr(in, out, space, t.w, t.h, channel::alpha, worst);
        // Run-coded alpha is exact (8-bit alpha; 16-bit alpha keeps its
        // high byte), the alpha that changes under flat colour included.
        if (mode == 7 || mode == 9) EXPECT_GE(alpha_db, 30.0);
        else EXPECT_EQ(worst, 0);
    }
}

TEST(row_skips, a_flat_1080p_row_frame_is_a_skip_code_a_row)
{
    register_slice_encoders();
    const std::int32_t w = 1920, h = 1080;
    const auto& format = *std::find_if(testing::input_formats().begin(), testing::input_formats().end(),
                                       [](const testing::input_format& f) { return f.space == csUYVY; });
    const std::uint32_t kvq2 = make_fourcc('K', 'V', 'Q', '2');
    codec_context encoder;
    encoder.set_fourcc(kvq2);
    encoder.set_quality(90);
    ASSERT_EQ(encoder.setup_encoder(testing::header_of(format, w, h), true, 0), 0);
    encoder.parallel_encode = false;
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 8);
    auto size_of = [&](const testing::test_picture& p) {
        const std::int64_t n = encoder.encode_row_frame(frame, p.planes(), false);
        EXPECT_GT(n, 0);
        return n;
    };
    const std::int64_t textured = size_of(testing::make_picture(csUYVY, w, h, 2));

    testing::test_picture grey = testing::make_picture(csUYVY, w, h, 2);
    std::fill(grey.plane0.begin(), grey.plane0.end(), std::uint8_t(128));
    const std::int64_t grey_size = size_of(grey);
    // Every row: its length field, then 120 skipped macroblocks: three
    // escapes and the code of 27, 0000 1 0011 in stream order (24 bits).
    const std::int64_t rows = grey_size - std::int64_t(row_frame_header_bytes);
    ASSERT_GT(rows, 0);
    ASSERT_EQ(rows % 6, 0);
    for (std::int64_t pos = row_frame_header_bytes; pos < grey_size; pos += 6) {
        const std::vector<std::uint8_t> row(frame.begin() + pos, frame.begin() + pos + 6);
        EXPECT_EQ(row, (std::vector<std::uint8_t>{6, 0, 0, 0x00, 0x00, 0xC8}));
    }

    testing::test_picture flat = grey;
    for (std::size_t i = 0; i < flat.plane0.size(); ++i) flat.plane0[i] = i % 4 == 0 ? 90 : i % 4 == 2 ? 160 : 60;
    const std::int64_t flat_size = size_of(flat);
    EXPECT_LT(flat_size * 100, textured) << flat_size << " against " << textured;
}

}  // namespace
}  // namespace vantrel
