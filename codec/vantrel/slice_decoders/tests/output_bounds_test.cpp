// The decoder stores only the bytes of the caller's planes: with strides
// exactly as long as the longest line a plane shares them with, and every
// plane's last line ending where an inaccessible page begins, a store past
// a line or below the picture faults or shows as a changed byte between
// lines. Row frames and slice-set frames, progressive and as field pairs,
// at every odd width up to 33, into every YCbCr output layout, the alpha of
// UYVA and the 16-bit alpha of PA16 given apart or, with no alpha plane,
// kept behind the pixel lines or the chroma plane. What lands in
// the planes is the same as a decode into planes with room to spare.
#include "codec/vantrel/loaders/tests/test_pictures.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "codec/vantrel/slice_decoders/output_form.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "codec/vantrel/slices/tests/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

enum class alpha_at { none, own_plane, behind_chroma, behind_pixels };

struct output {
    const char* name;
    std::uint32_t compression;
    std::uint16_t bit_count;
    output_form form;
    alpha_at alpha;
};
const output outputs[] = {
    {"UYVY", make_fourcc('U', 'Y', 'V', 'Y'), 16, {layout_uyvy, 2, false, 0, 0, 0, 1}, alpha_at::none},
    {"YUY2", make_fourcc('Y', 'U', 'Y', '2'), 16, {layout_yuy2, 2, false, 0, 0, 0, 1}, alpha_at::none},
    {"UYVA", make_fourcc('U', 'Y', 'V', 'A'), 24, {layout_uyvy, 2, false, 0, 0, 0, 1}, alpha_at::own_plane},
    {"UYVA behind", make_fourcc('U', 'Y', 'V', 'A'), 24, {layout_uyvy, 2, false, 0, 0, 0, 1}, alpha_at::behind_pixels},
    {"NV12", make_fourcc('N', 'V', '1', '2'), 12, {layout_nv12, 1, true, 1, 8, 1, 1}, alpha_at::none},
    {"NV16", make_fourcc('N', 'V', '1', '6'), 16, {layout_nv16, 1, true, 1, 16, 1, 1}, alpha_at::none},
    {"NV24", make_fourcc('N', 'V', '2', '4'), 24, {layout_nv24, 1, true, 2, 16, 2, 1}, alpha_at::none},
    {"P216", make_fourcc('P', '2', '1', '6'), 32, {layout_p216, 2, true, 1, 16, 2, 2}, alpha_at::none},
    {"PA16", make_fourcc('P', '2', '1', '6'), 48, {layout_p216, 2, true, 1, 16, 2, 2}, alpha_at::own_plane},
    {"PA16 behind", make_fourcc('P', '2', '1', '6'), 48, {layout_p216, 2, true, 1, 16, 2, 2}, alpha_at::behind_chroma},
};

// One plane's lines: `lines` lines of `bytes` bytes, `stride` apart, from
// byte `offset` of its buffer.
struct region {
    std::int64_t offset, bytes, stride, lines;
};

// A picture's planes, each in memory of its own whose last line ends at an
// inaccessible page. `spare` bytes past the longest line widen every stride.
struct guarded_output {
    const output& o;
    std::int32_t w, h, stride, alpha_stride;
    test::guarded_plane plane0, plane1, alpha;
    std::vector<region> regions0, regions1, regions_alpha;
    std::vector<std::uint8_t> before0, before1, before_alpha;

    // A `narrow` picture's stride is its pixels' bytes alone, short of the
    // last pixel pair where the layout stores pairs; its lines fill it.
    guarded_output(const output& out, std::int32_t width, std::int32_t height, std::int32_t spare, std::mt19937& rng,
                   bool narrow = false)
        : o(out), w(width), h(height)
    {
        const output_form& f = o.form;
        std::int64_t line1 = f.has_plane1 ? f.plane1_line_bytes(w) : 0;
        const std::int64_t per_stride = f.has_plane1 ? (line1 + f.plane1_stride_factor - 1) / f.plane1_stride_factor : 0;
        stride = std::int32_t(std::max(f.plane0_line_bytes(w), per_stride)) + spare;
        std::int64_t line0 = f.plane0_line_bytes(w);
        if (narrow) {
            stride = w * f.plane0_pixel_bytes;
            line0 = stride;
            line1 = std::int64_t(stride) * f.plane1_stride_factor;
        }
        regions0 = {{0, line0, stride, h}};
        // Behind the pixel lines, lines half a stride apart.
        if (o.alpha == alpha_at::behind_pixels) regions0.push_back({std::int64_t(stride) * h, w, stride / 2, h});
        plane0 = make(regions0, rng, before0);
        if (f.has_plane1) {
            const std::int64_t s1 = std::int64_t(stride) * f.plane1_stride_factor;
            regions1 = {{0, line1, s1, f.plane1_lines(h, true, 0)}};
            // Behind the chroma lines, at their stride.
            if (o.alpha == alpha_at::behind_chroma) regions1.push_back({s1 * h, std::min(line1, 2 * std::int64_t(w)), s1, h});
            plane1 = make(regions1, rng, before1);
        }
        if (o.alpha == alpha_at::own_plane) {
            alpha_stride = w * f.alpha_bytes + spare;
            regions_alpha = {{0, std::int64_t(w) * f.alpha_bytes, alpha_stride, h}};
            alpha = make(regions_alpha, rng, before_alpha);
        } else {
            alpha_stride = 0;
        }
    }

    static test::guarded_plane make(const std::vector<region>& regions, std::mt19937& rng,
                                    std::vector<std::uint8_t>& before)
    {
        const region& last = regions.back();
        const std::int64_t size = last.offset + (last.lines - 1) * last.stride + last.bytes;
        test::guarded_plane p(1, std::int32_t(size), std::int32_t(size), rng);
        // Random bytes between the lines, one value in them: a picture line
        // the decoder leaves alone reads the same whatever the strides.
        for (const region& r : regions)
            for (std::int64_t y = 0; y < r.lines; ++y) std::memset(p.data() + r.offset + y * r.stride, 0x5A, std::size_t(r.bytes));
        before.assign(p.data(), p.data() + size);
        return p;
    }

    decode_planes planes() const
    {
        return {plane0.data(), o.form.has_plane1 ? plane1.data() : nullptr,
                o.alpha == alpha_at::own_plane ? alpha.data() : nullptr, stride, alpha_stride};
    }
    // The planes of field `f` of the frame, as a picture of its own.
    decode_planes field(int f) const
    {
        const decode_planes p = planes();
        const std::int32_t s1 = stride * (o.form.has_plane1 ? o.form.plane1_stride_factor : 1);
        return {p.plane0 + f * stride, p.plane1 ? p.plane1 + f * s1 : nullptr,
                p.alpha ? p.alpha + f * alpha_stride : nullptr, 2 * stride, 2 * alpha_stride};
    }

    // The picture's bytes in plane order, and the count of bytes outside
    // them that changed.
    static void split(const std::uint8_t* data, const std::vector<std::uint8_t>& before,
                      const std::vector<region>& regions, std::vector<std::uint8_t>& inside, int& changed)
    {
        std::vector<bool> in(before.size(), false);
        for (const region& r : regions)
            for (std::int64_t y = 0; y < r.lines; ++y)
                for (std::int64_t x = 0; x < r.bytes; ++x) {
                    const std::size_t i = std::size_t(r.offset + y * r.stride + x);
                    in[i] = true;
                    inside.push_back(data[i]);
                }
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!in[i] && data[i] != before[i]) ++changed;
    }
    bool untouched() const
    {
        const auto same = [](const test::guarded_plane& p, const std::vector<std::uint8_t>& before) {
            return before.empty() || std::equal(before.begin(), before.end(), p.data());
        };
        return same(plane0, before0) && same(plane1, before1) && same(alpha, before_alpha);
    }
    std::vector<std::uint8_t> inside(int& changed) const
    {
        std::vector<std::uint8_t> bytes;
        split(plane0.data(), before0, regions0, bytes, changed);
        if (!regions1.empty()) split(plane1.data(), before1, regions1, bytes, changed);
        if (!regions_alpha.empty()) split(alpha.data(), before_alpha, regions_alpha, bytes, changed);
        return bytes;
    }
};

// A UYVA source: detail everywhere, or one flat colour, whose rows then
// code as skips and whose macroblocks go through the flat writers.
testing::test_picture source(std::int32_t w, std::int32_t h, bool flat)
{
    testing::test_picture p = testing::make_picture(csUYVA, w, h, 9);
    if (flat) {
        const std::uint8_t macropixel[4] = {90, 160, 200, 160};
        for (std::size_t i = 0; i < p.plane0.size(); ++i) p.plane0[i] = macropixel[i % 4];
        std::fill(p.alpha.begin(), p.alpha.end(), std::uint8_t(120));
    }
    return p;
}

enum class form { slices, slice_fields, rows, row_fields };

// The frames of one picture in a form: one, or a row frame per field.
struct coded {
    std::vector<std::vector<std::uint8_t>> frames;
    std::int32_t lines;  // of each decoded picture
};

coded encode(const char* fourcc, form f, const testing::test_picture& p, std::int32_t w, std::int32_t h)
{
    const auto& uyva = *std::find_if(testing::input_formats().begin(), testing::input_formats().end(),
                                     [](const testing::input_format& x) { return x.space == csUYVA; });
    const bool fields = f == form::slice_fields || f == form::row_fields;
    codec_context c;
    c.set_fourcc(make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]));
    c.set_quality(90);
    EXPECT_EQ(c.setup_encoder(testing::header_of(uyva, w, h), !fields, 0), 0);
    c.parallel_encode = false;
    coded out{{}, f == form::row_fields ? h / 2 : h};
    const encode_planes planes = p.planes();
    for (int field = 0; field < (f == form::row_fields ? 2 : 1); ++field) {
        std::vector<std::uint8_t> frame(std::size_t(w + 16) * (h + 16) * 8 + 4096);
        std::int64_t n = 0;
        if (f == form::slices) n = c.encode_progressive_frame(frame, planes);
        else if (f == form::slice_fields) n = c.encode_interlaced_frame(frame, planes);
        else if (f == form::rows) n = c.encode_row_frame(frame, planes, false);
        else {
            const encode_planes half{planes.plane0 + field * planes.stride0, nullptr,
                                     planes.alpha + field * planes.alpha_stride, 2 * planes.stride0,
                                     2 * planes.alpha_stride};
            n = c.encode_row_frame(frame, half, field == 1);
        }
        EXPECT_GT(n, 0);
        frame.resize(std::size_t(std::max<std::int64_t>(n, 0)));
        out.frames.push_back(std::move(frame));
    }
    return out;
}

// A decoder of `fourcc` frames into the output, pictures of `lines` lines.
std::unique_ptr<codec_context> decoder_of(const char* fourcc, const output& o, std::int32_t w, std::int32_t lines)
{
    bitmap_info_header coded_header, out_header;
    coded_header.width = out_header.width = w;
    coded_header.height = out_header.height = lines;
    coded_header.bit_count = out_header.bit_count = o.bit_count;
    coded_header.compression = make_fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
    out_header.compression = o.compression;
    auto c = std::make_unique<codec_context>();
    c->set_fourcc(coded_header.compression);
    EXPECT_EQ(c->setup_decoder(coded_header, out_header), 0);
    c->parallel_decode = false;
    return c;
}

bool decode(codec_context& c, form f, const coded& in, const guarded_output& to)
{
    if (f == form::slices || f == form::slice_fields) return c.decode_frame(to.planes(), in.frames[0]);
    if (f == form::rows) return c.decode_row_frame(to.planes(), in.frames[0], false);
    return c.decode_row_frame(to.field(0), in.frames[0], false) && c.decode_row_frame(to.field(1), in.frames[1], true);
}

TEST(output_bounds, odd_widths_store_nothing_past_a_line_or_below_a_plane)
{
    register_slice_encoders();
    register_slice_decoders();
    std::mt19937 rng(5);
    const char* streams[] = {"KVQ1", "KVQ2", "KVQ3", "KVQ7", "KVQ9"};
    const char* form_names[] = {"slice set", "slice-set fields", "row frame", "row-frame fields"};
    for (const char* fourcc : streams)
        for (std::int32_t w = 1; w <= 33; w += 2)
            for (const form f : {form::slices, form::slice_fields, form::rows, form::row_fields}) {
                const bool fields = f == form::slice_fields || f == form::row_fields;
                // A bottom row of 3 lines; a field pair of two 10-line
                // fields, whose 4:2:0 chroma lines fill the frame's.
                const std::int32_t h = fields ? 20 : 19;
                // Only row frames skip flat macroblocks: a flat picture takes
                // their flat writers to the right edge.
                const bool rows = f == form::rows || f == form::row_fields;
                const coded frames[] = {encode(fourcc, f, source(w, h, false), w, h),
                                        rows ? encode(fourcc, f, source(w, h, true), w, h) : coded{}};
                for (const output& o : outputs) {
                    const auto decoder = decoder_of(fourcc, o, w, frames[0].lines);
                    for (const bool flat : {false, true}) {
                        if (flat && !rows) continue;
                        SCOPED_TRACE(std::string(fourcc) + " " + form_names[int(f)] + " to " + o.name + " at " +
                                     std::to_string(w) + "x" + std::to_string(h) + (flat ? ", flat" : ""));
                        guarded_output roomy(o, w, h, 40, rng), tight(o, w, h, 0, rng);
                        ASSERT_TRUE(decode(*decoder, f, frames[flat], roomy));
                        ASSERT_TRUE(decode(*decoder, f, frames[flat], tight));
                        int changed_roomy = 0, changed_tight = 0;
                        const auto want = roomy.inside(changed_roomy);
                        EXPECT_EQ(tight.inside(changed_tight), want);
                        EXPECT_EQ(changed_tight, 0);
                        EXPECT_EQ(changed_roomy, 0);
                        if (o.alpha == alpha_at::behind_pixels || o.alpha == alpha_at::behind_chroma) {
                            // The alpha lines, the last region, are written.
                            const region& a = o.alpha == alpha_at::behind_pixels ? roomy.regions0.back()
                                                                                 : roomy.regions1.back();
                            const auto alpha_from = want.end() - a.bytes * a.lines;
                            EXPECT_NE(std::count(alpha_from, want.end(), std::uint8_t(0x5A)), a.bytes * a.lines);
                        }
                    }
                }
            }
}

// A caller's stride of exactly its pixels' bytes at an odd width holds no
// last pixel pair (UYVY, NV12, NV16, P216 and PA16 chroma): both kinds of
// frame fail with every plane as it was, and so does a two-plane output
// without its chroma plane.
TEST(output_bounds, planes_short_of_the_last_pixel_pair_fail_both_kinds_of_frame_untouched)
{
    register_slice_encoders();
    register_slice_decoders();
    std::mt19937 rng(6);
    for (const char* fourcc : {"KVQ3", "KVQ7"})
        for (const std::int32_t w : {1, 15, 33})
            for (const form f : {form::slices, form::rows}) {
                const std::int32_t h = 19;
                const coded frames = encode(fourcc, f, source(w, h, false), w, h);
                for (const output& o : outputs) {
                    SCOPED_TRACE(std::string(fourcc) + (f == form::rows ? " row frame" : " slice set") + " to " +
                                 o.name + " at " + std::to_string(w));
                    const auto decoder = decoder_of(fourcc, o, w, h);
                    if (o.form.layout != layout_nv24) {
                        const guarded_output narrow(o, w, h, 0, rng, true);
                        EXPECT_FALSE(decode(*decoder, f, frames, narrow));
                        EXPECT_TRUE(narrow.untouched());
                    }
                    if (!o.form.has_plane1 || o.alpha == alpha_at::behind_chroma) continue;
                    guarded_output no_chroma(o, w, h, 0, rng);
                    const decode_planes planes = no_chroma.planes();
                    const decode_planes without{planes.plane0, nullptr, planes.alpha, planes.stride0, planes.alpha_stride};
                    EXPECT_FALSE(f == form::rows ? decoder->decode_row_frame(without, frames.frames[0], false)
                                                 : decoder->decode_frame(without, frames.frames[0]));
                    EXPECT_TRUE(no_chroma.untouched());
                }
            }
}

}  // namespace
}  // namespace vantrel
