// The conversion stage's routing: which FourCCs each source layout produces,
// where the second plane goes, and what the alpha plane holds.
#include "codec/codecs/color/color_conversion.h"
#include "codec/codecs/color/destination_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Zurudezave::ZAV::Codecs::details {
namespace {

constexpr int w = 16, h = 4;

// Flat source planes: luma, Cb, Cr and alpha of given values, 8 or 16 bits,
// `rows` luma rows (h unless given).
struct source {
    std::vector<std::uint8_t> planes[4];
    decoded_picture picture;

    source(int bytes_per_sample, bool interleaved_chroma, int chroma_rows, std::uint16_t y, std::uint16_t cb,
           std::uint16_t cr, std::uint8_t alpha = 0x40, int rows = h)
    {
        auto fill = [&](std::vector<std::uint8_t>& p, int samples_per_row, int rows, std::uint16_t a,
                        std::uint16_t b) {
            p.resize(std::size_t(samples_per_row) * rows * bytes_per_sample);
            for (int i = 0; i < samples_per_row * rows; ++i) {
                const std::uint16_t v = (i % 2 == 0) ? a : b;
                if (bytes_per_sample == 1) p[i] = std::uint8_t(v);
                else std::memcpy(&p[2 * i], &v, 2);
            }
        };
        fill(planes[0], w, rows, y, y);
        if (interleaved_chroma) {
            fill(planes[1], w, chroma_rows, cb, cr);
        } else {
            fill(planes[1], w / 2, chroma_rows, cb, cb);
            fill(planes[2], w / 2, chroma_rows, cr, cr);
        }
        planes[3].assign(std::size_t(w) * rows, alpha);
        for (int i = 0; i < 4; ++i) {
            picture.data[i] = planes[i].empty() ? nullptr : planes[i].data();
            picture.linesize[i] = (i == 0 || interleaved_chroma) ? w * bytes_per_sample : w / 2 * bytes_per_sample;
        }
        picture.linesize[3] = w;
    }
};

using operation = bool (color_conversion::*)(const decoded_picture&, const video_frame_info&, frame_buffer) const;

struct destination {
    static constexpr int stride = 4 * w + 16;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(stride) * h * 2 + 64, 0xEE);
    frame_buffer buffer() { return {bytes.data(), stride}; }
    bool untouched() const
    {
        for (auto b : bytes)
            if (b != 0xEE) return false;
        return true;
    }
};

video_frame_info wanted(const char (&code)[5], int width = w, int height = h)
{
    video_frame_info v{};
    v.fourcc = fourcc(code);
    v.xres = width;
    v.yres = height;
    return v;
}

TEST(color_conversion, each_source_produces_exactly_its_fourccs)
{
    auto stage = make_color_conversion();
    const source i420(1, false, h / 2, 100, 110, 120), i422(1, false, h, 100, 110, 120),
        nv12(1, true, h / 2, 100, 110, 120), i010(2, false, h / 2, 400, 440, 480),
        p016(2, true, h / 2, 100 << 8, 110 << 8, 120 << 8);
    struct row {
        const char* name;
        operation op;
        const source* src;
        bool nv12, p216;
    };
    const row rows[] = {
        {"i420", &color_conversion::from_i420, &i420, true, false},
        {"i422", &color_conversion::from_i422, &i422, false, false},
        {"i422a", &color_conversion::from_i422_alpha, &i422, false, false},
        {"nv12", &color_conversion::from_nv12, &nv12, true, true},
        {"i010", &color_conversion::from_i010, &i010, true, true},
        {"p016", &color_conversion::from_p016, &p016, true, true},
    };
    for (const row& r : rows) {
        auto run = [&](const video_frame_info& v, bool expected) {
            destination d;
            const bool ok = ((*stage).*(r.op))(r.src->picture, v, d.buffer());
            EXPECT_EQ(ok, expected) << r.name << " " << std::string(reinterpret_cast<const char*>(&v.fourcc), 4);
            EXPECT_EQ(d.untouched(), !expected) << r.name;
        };
        run(wanted("NV12"), r.nv12);
        run(wanted("P216"), r.p216);
        for (const auto* code : {"UYVY", "UYVA", "RGBA", "RGBX", "BGRA", "BGRX"}) {
            video_frame_info v = wanted("UYVY");
            std::memcpy(&v.fourcc, code, 4);
            run(v, true);
        }
        run(wanted("AYUV"), false);
        run(wanted("YUY2"), false);
    }
}

TEST(color_conversion, sample_depths_and_plane_places)
{
    auto stage = make_color_conversion();
    // 10-bit 0x3FF luma becomes 0xFF (two low bits dropped); P016's high byte is kept.
    const source i010(2, false, h / 2, 0x3FF, 512, 512);
    destination d;
    ASSERT_TRUE(stage->from_i010(i010.picture, wanted("UYVY"), d.buffer()));
    EXPECT_EQ(d.bytes[0], 0x80);
    EXPECT_EQ(d.bytes[1], 0xFF);

    const source p016(2, true, h / 2, 0x12FF, 0x8000, 0x8000);
    destination e;
    ASSERT_TRUE(stage->from_p016(p016.picture, wanted("NV12"), e.buffer()));
    EXPECT_EQ(e.bytes[0], 0x12);
    EXPECT_EQ(e.bytes[std::size_t(destination::stride) * h], 0x80);  // chroma plane right after H rows
    EXPECT_EQ(e.bytes[w], 0xEE);                                    // stride padding untouched

    // P216 from NV12 widens x 256 and repeats chroma rows.
    const source nv12(1, true, h / 2, 100, 110, 120);
    destination f;
    ASSERT_TRUE(stage->from_nv12(nv12.picture, wanted("P216"), f.buffer()));
    std::uint16_t sample;
    std::memcpy(&sample, &f.bytes[0], 2);
    EXPECT_EQ(sample, 100 * 256);
    std::memcpy(&sample, &f.bytes[std::size_t(destination::stride) * (h + h - 1) + 2], 2);
    EXPECT_EQ(sample, 120 * 256);
}

TEST(color_conversion, uyva_alpha_plane_and_rgbx_equals_rgba)
{
    auto stage = make_color_conversion();
    const source i422(1, false, h, 100, 110, 120, 0x40);
    const std::size_t alpha_at = std::size_t(destination::stride) * h;
    destination with_alpha, opaque;
    ASSERT_TRUE(stage->from_i422_alpha(i422.picture, wanted("UYVA"), with_alpha.buffer()));
    ASSERT_TRUE(stage->from_i422(i422.picture, wanted("UYVA"), opaque.buffer()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(with_alpha.bytes[alpha_at + std::size_t(y) * destination::stride / 2 + x], 0x40);
            EXPECT_EQ(opaque.bytes[alpha_at + std::size_t(y) * destination::stride / 2 + x], 255);
        }
    EXPECT_EQ(std::memcmp(with_alpha.bytes.data(), opaque.bytes.data(), alpha_at), 0);  // same colour part

    destination rgba, rgbx;
    ASSERT_TRUE(stage->from_i422_alpha(i422.picture, wanted("RGBA"), rgba.buffer()));
    ASSERT_TRUE(stage->from_i422_alpha(i422.picture, wanted("RGBX"), rgbx.buffer()));
    EXPECT_EQ(rgba.bytes, rgbx.bytes);
    EXPECT_EQ(rgba.bytes[3], 0x40);
}

TEST(color_conversion, smaller_wanted_area_converts_only_the_top_left)
{
    auto stage = make_color_conversion();
    const source i420(1, false, h / 2, 100, 110, 120);
    destination d;
    ASSERT_TRUE(stage->from_i420(i420.picture, wanted("BGRA", 8, 2), d.buffer()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < destination::stride; ++x) {
            const bool inside = y < 2 && x < 8 * 4;
            EXPECT_EQ(d.bytes[std::size_t(y) * destination::stride + x] != 0xEE, inside) << x << "," << y;
        }
}

TEST(color_conversion, a_buffer_of_the_layout_size_holds_an_odd_height)
{
    // Height 5: NV12 has two CbCr rows after the five luma rows, P216 five
    // chroma rows, UYVA five alpha rows at half the stride. The stage fills
    // a buffer of exactly that size and writes nothing past it.
    auto stage = make_color_conversion();
    constexpr int odd = 5;
    const source i420(1, false, odd / 2, 100, 110, 120, 0x40, odd), i422(1, false, odd, 100, 110, 120, 0x40, odd),
        nv12(1, true, odd / 2, 100, 110, 120, 0x40, odd), i010(2, false, odd / 2, 400, 440, 480, 0x40, odd),
        p016(2, true, odd / 2, 100 << 8, 110 << 8, 120 << 8, 0x40, odd);
    struct row {
        const char* code;
        operation op;
        const source* src;
        int bytes_per_pixel;
        std::int64_t rows_of_stride;  // the size in strides, x 2 (UYVA's alpha rows are half a stride)
    };
    const row rows[] = {
        {"NV12", &color_conversion::from_i420, &i420, 1, 2 * (odd + odd / 2)},
        {"NV12", &color_conversion::from_nv12, &nv12, 1, 2 * (odd + odd / 2)},
        {"NV12", &color_conversion::from_i010, &i010, 1, 2 * (odd + odd / 2)},
        {"NV12", &color_conversion::from_p016, &p016, 1, 2 * (odd + odd / 2)},
        {"P216", &color_conversion::from_nv12, &nv12, 2, 2 * (2 * odd)},
        {"P216", &color_conversion::from_i010, &i010, 2, 2 * (2 * odd)},
        {"P216", &color_conversion::from_p016, &p016, 2, 2 * (2 * odd)},
        {"UYVA", &color_conversion::from_i420, &i420, 2, 3 * odd},
        {"UYVA", &color_conversion::from_i422_alpha, &i422, 2, 3 * odd},
        {"UYVY", &color_conversion::from_i010, &i010, 2, 2 * odd},
        {"BGRA", &color_conversion::from_p016, &p016, 4, 2 * odd},
    };
    constexpr std::size_t guard = 64;
    for (const row& r : rows)
        for (int padding : {0, 16}) {
            const std::int32_t stride = w * r.bytes_per_pixel + padding;
            video_frame_info v = wanted("UYVY", w, odd);
            std::memcpy(&v.fourcc, r.code, 4);
            const std::int64_t bytes = layout_of(v, stride).bytes;
            ASSERT_EQ(bytes, r.rows_of_stride * stride / 2) << r.code << " stride " << stride;

            std::vector<std::uint8_t> buffer(std::size_t(bytes) + guard, 0xEE);
            const frame_buffer d{buffer.data(), stride};
            EXPECT_TRUE(destination_fits(v, d, bytes)) << r.code;
            EXPECT_FALSE(destination_fits(v, d, bytes - 1)) << r.code;
            ASSERT_TRUE(((*stage).*(r.op))(r.src->picture, v, d)) << r.code;
            for (std::size_t b = std::size_t(bytes); b < buffer.size(); ++b)
                ASSERT_EQ(buffer[b], 0xEE) << r.code << " stride " << stride << ": byte " << b - std::size_t(bytes)
                                           << " past the layout written";
            // The kernels reach the end of the layout: the row starting one
            // stride before it is written.
            EXPECT_NE(buffer[std::size_t(bytes - stride)], 0xEE) << r.code << " stride " << stride;
        }
}

TEST(color_conversion, layouts_without_a_span_do_not_fit)
{
    // A stride shorter than a row, a bottom-up stride, an empty or negative
    // size, or a FourCC the stage does not write: no buffer size holds it.
    std::vector<std::uint8_t> buffer(4096);
    const std::int64_t all = std::int64_t(buffer.size());
    EXPECT_FALSE(destination_fits(wanted("NV12", 16, 5), {buffer.data(), 15}, all));
    EXPECT_FALSE(destination_fits(wanted("UYVY", 16, 5), {buffer.data(), 31}, all));
    EXPECT_FALSE(destination_fits(wanted("NV12", 16, 5), {buffer.data(), -16}, all));
    EXPECT_FALSE(destination_fits(wanted("NV12", -16, -5), {buffer.data(), 16}, all));
    EXPECT_FALSE(destination_fits(wanted("NV12", 16, 0), {buffer.data(), 16}, all));
    EXPECT_FALSE(destination_fits(wanted("AYUV", 16, 5), {buffer.data(), 64}, all));
    EXPECT_FALSE(destination_fits(wanted("NV12", 16, 5), {nullptr, 16}, all));
    EXPECT_TRUE(destination_fits(wanted("NV12", 16, 5), {buffer.data(), 16}, 16 * 7));
    EXPECT_EQ(layout_of(wanted("NV12", 16, 1), 16).bytes, 16);  // one luma row, no CbCr row
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details
